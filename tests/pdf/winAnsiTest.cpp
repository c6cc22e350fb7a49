/*
 * Checks conversion between UTF-8 and single-byte Windows-1252 text, and the test for whether a
 * text survives it. A table of named cases feeds one parameterised comparison, a loop takes single
 * bytes to UTF-8 and back, and a last table covers the yes-or-no answer.
 */
#include "pdf/winAnsi.h"

#include <gtest/gtest.h>

namespace {

struct WinAnsiCase {
    // Becomes the test's name suffix, so it must be unique and hold only letters, digits or
    // underscores.
    const char* name;
    std::string utf8;
    std::string expected; // Windows-1252 bytes
};

class WinAnsiTest : public testing::TestWithParam<WinAnsiCase> {};

TEST_P(WinAnsiTest, ConvertsUtf8)
{
    EXPECT_EQ(pdf::toWinAnsi(GetParam().utf8), GetParam().expected);
}

// A valid but unmappable character gives one "?" whatever its length, while the three bytes of a
// surrogate give three.
INSTANTIATE_TEST_SUITE_P(
    Cases, WinAnsiTest,
    testing::Values(WinAnsiCase{"Ascii", "Fiber No. 17", "Fiber No. 17"},
                    WinAnsiCase{"Latin1", "äöüß é°Ø", "\xE4\xF6\xFC\xDF \xE9\xB0\xD8"},
                    WinAnsiCase{"Windows1252Extras", "€ „x“ – … Œ™Ÿ", "\x80 \x84x\x93 \x96 \x85 \x8C\x99\x9F"},
                    WinAnsiCase{"MissingBecomesQuestionMark", "a中b😀c", "a?b?c"},
                    WinAnsiCase{"C1ControlIsNotPassedThrough", "\xC2\x81", "?"},
                    WinAnsiCase{"TruncatedSequence", "ab\xC3", "ab?"},
                    WinAnsiCase{"StrayContinuationByte", "\x80x", "?x"},
                    WinAnsiCase{"BrokenSequenceResynchronises", "\xC3(x", "?(x"},
                    // A "?" for every byte that starts no valid sequence, as the Unicode fonts print them.
                    WinAnsiCase{"Overlong", "\xC0\xAF", "??"}, WinAnsiCase{"Surrogate", "\xED\xA0\x80", "???"},
                    WinAnsiCase{"NulWouldCutTheText", std::string("a\0b", 3), "a?b"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WinAnsi, RoundTripsEveryWindows1252Character)
{
    // Starts at 1 because a NUL converts to "?" and could not round-trip.
    for (int b = 1; b < 256; ++b) {
        const std::string byte(1, static_cast<char>(b));
        // Windows-1252 assigns these five bytes no character, so they cannot come back unchanged.
        const bool unassigned = b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
        if (unassigned)
            EXPECT_EQ(pdf::fromWinAnsi(byte), "?") << b;
        else
            EXPECT_EQ(pdf::toWinAnsi(pdf::fromWinAnsi(byte)), byte) << b;
    }
}

} // namespace

TEST(WinAnsi, FitsWhenTheCoreFontsPrintAsMuchAsAnyFont)
{
    struct Case {
        std::string text;
        bool fits;
    };
    // The first text holds a real "?", which must not count as a missing character.
    const Case cases[] = {
        {"Jörg Müller, 25 € ?", true},
        {std::string("b\0e\0r\0", 6), true}, // control characters print as "?" in any font
        {"\xff\xfe broken", true},           // so do malformed bytes
        {"Łódź", false},
        {"Карпенко", false},
        {"中", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pdf::fitsWinAnsi(c.text), c.fits) << c.text;
}
