#include "text/utf8.h"

#include <gtest/gtest.h>

TEST(Utf8, DecodesValidSequencesAndRefusesTheRest)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t length; // 0: not a valid sequence
        char32_t cp;
    };
    const Case cases[] = {
        {"ASCII", "A tail", 1, U'A'},
        {"NUL is a character", std::string("\0x", 2), 1, 0},
        {"two bytes", "\xC3\xA9x", 2, U'é'},
        {"three bytes", "\xE2\x82\xAC", 3, U'€'},
        {"four bytes", "\xF0\x9F\x98\x80", 4, 0x1F600},
        {"highest", "\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
        {"empty", "", 0, 0},
        {"stray continuation", "\x80x", 0, 0},
        {"truncated", "\xE2\x82", 0, 0},
        {"broken by ASCII", "\xC3(", 0, 0},
        {"overlong two", "\xC0\xAF", 0, 0},
        {"overlong three", "\xE0\x80\xAF", 0, 0},
        {"overlong four", "\xF0\x80\x80\xAF", 0, 0},
        {"surrogate", "\xED\xA0\x80", 0, 0},
        {"past U+10FFFF", "\xF4\x90\x80\x80", 0, 0},
        {"no such lead byte", "\xF8\x88\x80\x80\x80", 0, 0},
    };
    for (const auto& c : cases) {
        char32_t cp = 0;
        EXPECT_EQ(text::decodeUtf8(c.bytes, cp), c.length) << c.name;
        EXPECT_EQ(cp, c.cp) << c.name; // untouched when there is no character
    }
}

TEST(Utf8, WholeTextIsValidOnlyWhenEverySequenceIs)
{
    EXPECT_TRUE(text::isValidUtf8(""));
    EXPECT_TRUE(text::isValidUtf8("Müller, 25 € 😀"));
    EXPECT_FALSE(text::isValidUtf8("M\xFCller"));           // Windows-1252
    EXPECT_FALSE(text::isValidUtf8("ends early \xE2\x82")); // cut in the middle of a character
    EXPECT_FALSE(text::isValidUtf8("x\xED\xA0\x80"));       // a surrogate
}

TEST(Utf8, EncodesEveryLengthAndDecodesBack)
{
    for (const char32_t cp : {0x00u, 0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xFFFDu, 0xFFFFu, 0x10000u, 0x10FFFFu}) {
        std::string bytes;
        text::appendUtf8(bytes, cp);
        char32_t back = 0;
        EXPECT_EQ(text::decodeUtf8(bytes, back), bytes.size()) << static_cast<unsigned>(cp);
        EXPECT_EQ(back, cp);
    }
    std::string tooLarge;
    text::appendUtf8(tooLarge, 0x110000);
    EXPECT_EQ(tooLarge, "\xEF\xBF\xBD");
}

// Where characters begin, for cutting a text without splitting one: a stray byte
// counts as a character of its own, so a damaged text is still cut, never overrun.
TEST(Utf8, CharacterStartsAndCuts)
{
    const struct {
        std::string text;
        std::vector<std::size_t> starts;
        std::size_t cutAfter;
        std::string cut;
    } cases[] = {
        {"", {}, 3, ""},
        {"abc", {0, 1, 2}, 2, "ab"},
        {"Ш-1", {0, 2, 3}, 1, "Ш"},
        {"a€b", {0, 1, 4}, 2, "a€"},
        {"\xF0\x9F\x93\x88x", {0, 4}, 1, "\xF0\x9F\x93\x88"},
        {"a\x80\xC3", {0, 1, 2}, 2, "a\x80"}, // a lone continuation byte, a cut-off lead byte
        {"ab", {0, 1}, 5, "ab"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::characterStarts(c.text), c.starts) << c.text;
        EXPECT_EQ(text::firstCharacters(c.text, c.cutAfter), c.cut) << c.text;
    }
}
