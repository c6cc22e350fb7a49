#include "report/eventType.h"

#include "sor/fiberEnd.h"

namespace report {

namespace {
// A loss that prints as "-0.00" is no gain worth the word.
constexpr double kHalfHundredth = 0.005;
} // namespace

std::string eventTypeWord(std::string_view code, double lossdB)
{
    if (code.empty())
        return {};
    const char reflection = code.front(); // "0" non-reflective, "1" reflective, "2" saturated reflective
    const bool saturated = reflection == '2';
    std::string word;
    if (sor::isEndOfFiber(code))
        word = "End of fibre";
    else if (reflection == '1' || saturated)
        word = "Reflective";
    else if (reflection == '0')
        word = lossdB <= -kHalfHundredth ? "Gainer" : "Non-reflective";
    else
        return {};
    return saturated ? word + " (saturated)" : word;
}

} // namespace report
