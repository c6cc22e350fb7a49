#include "report/eventType.h"

#include "sor/fiberEnd.h"
#include "sor/fiberRules.h"

namespace report {

namespace {
// A loss that prints as "-0.00" is no gain worth the word.
constexpr double kHalfHundredth = 0.005;
} // namespace

std::string eventTypeWord(std::string_view code, double lossdB)
{
    if (code.empty())
        return {};
    const bool saturated = sor::isSaturated(code);
    std::string word;
    if (sor::isEndOfFiber(code))
        word = "End of fibre";
    else if (sor::isReflective(code))
        word = "Reflective";
    else if (sor::isNonReflective(code))
        word = lossdB <= -kHalfHundredth ? "Gainer" : "Non-reflective";
    else
        return {};
    return saturated ? word + " (saturated)" : word;
}

} // namespace report
