/*
 * Checks that a fibre code gets its descriptive label only when the whole code matches exactly,
 * and that other text, down to an empty string, comes back unchanged inside "Reserved/Other ( )".
 */
#include "fiber/fiberTypes.h"

#include <gtest/gtest.h>

TEST(FiberTypeName, KnownCodesAndFallback)
{
    // G.130 and G.13000 surround the known G.1300, so neither a prefix nor a longer code may
    // match.
    const struct {
        std::string code;
        std::string name;
    } cases[] = {
        {"G.652", "G.652 (Standard Singlemode)"},  {"G.657", "G.657 (Bend-Insensitive Singlemode)"},
        {"G.850", "Multimode (850nm optimized)"},  {"G.1300", "Multimode (1300nm optimized)"},
        {"G.651", "Reserved/Other ( G.651 )"},   // no row of its own
        {"g.652", "Reserved/Other ( g.652 )"},   // case-sensitive
        {"G.652 ", "Reserved/Other ( G.652  )"}, // copied unchanged, blank kept
        {"G.0", "Reserved/Other ( G.0 )"},         {"", "Reserved/Other (  )"},
        {"G.13000", "Reserved/Other ( G.13000 )"}, {"G.130", "Reserved/Other ( G.130 )"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fiber::FiberTypeName(c.code), c.name) << '"' << c.code << '"';
}
