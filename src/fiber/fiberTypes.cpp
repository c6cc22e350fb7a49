/*
 * Turns a stored fibre type code into the name shown to users through a fixed table, with a
 * fallback that keeps unknown codes visible.
 */
#include "fiber/fiberTypes.h"

#include <string_view>
#include <utility>

namespace fiber {

namespace {

// Exact, case-sensitive codes; G.651 has no row of its own.
constexpr std::pair<std::string_view, std::string_view> kNames[] = {
    {"G.652", "G.652 (Standard Singlemode)"},
    {"G.653", "G.653 (Dispersion-Shifted Singlemode)"},
    {"G.654", "G.654 (Cut-off Shifted Singlemode)"},
    {"G.655", "G.655 (Non-Zero Dispersion-Shifted Singlemode)"},
    {"G.656", "G.656 (Wideband Non-Zero Dispersion-Shifted)"},
    {"G.657", "G.657 (Bend-Insensitive Singlemode)"},
    {"G.850", "Multimode (850nm optimized)"},
    {"G.1300", "Multimode (1300nm optimized)"},
};

} // namespace

std::string FiberTypeName(const std::string& code)
{
    // The whole code must match: "G.652" finds its row, while "G.652.D" falls through and gives
    // "Reserved/Other ( G.652.D )".
    for (const auto& [known, name] : kNames)
        if (code == known)
            return std::string(name);
    return "Reserved/Other ( " + code + " )";
}

} // namespace fiber
