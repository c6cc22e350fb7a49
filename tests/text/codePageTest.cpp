#include "text/codePage.h"

#include "text/utf8.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

namespace {

using text::Encoding;

struct Known {
    unsigned char byte;
    char32_t character;
};

struct CodePageCase {
    std::vector<Known> known;
    std::vector<unsigned char> undefined; // every byte the code page leaves without a character
};

// From the code pages' published tables, by name as the user gives it.
const std::map<std::string, CodePageCase>& codePageCases()
{
    static const std::map<std::string, CodePageCase> cases = {
        {"windows-1252", {{{0x80, U'€'}, {0x9F, U'Ÿ'}, {0xE9, U'é'}}, {0x81, 0x8D, 0x8F, 0x90, 0x9D}}},
        {"windows-1251", {{{0xC0, U'А'}, {0xFF, U'я'}, {0xA8, U'Ё'}, {0x88, U'€'}}, {0x98}}},
        {"windows-1250", {{{0xA3, U'Ł'}, {0xB9, U'ą'}, {0x8A, U'Š'}}, {0x81, 0x83, 0x88, 0x90, 0x98}}},
        {"windows-1253",
         {{{0xC1, U'Α'}, {0xA2, U'Ά'}, {0xF9, U'ω'}, {0xFE, U'ώ'}},
          {0x81, 0x88, 0x8A, 0x8C, 0x8D, 0x8E, 0x8F, 0x90, 0x98, 0x9A, 0x9C, 0x9D, 0x9E, 0x9F, 0xAA, 0xD2, 0xFF}}},
        {"windows-1254", {{{0xD0, U'Ğ'}, {0xDD, U'İ'}, {0xFE, U'ş'}}, {0x81, 0x8D, 0x8E, 0x8F, 0x90, 0x9D, 0x9E}}},
        {"iso-8859-1", {{{0x80, 0x80}, {0xFF, U'ÿ'}}, {}}},
        {"iso-8859-2", {{{0xA1, U'Ą'}, {0xFF, U'˙'}}, {}}},
        {"iso-8859-5", {{{0xB0, U'А'}, {0xF0, U'№'}, {0xA1, U'Ё'}}, {}}},
        {"koi8-r", {{{0xC1, U'а'}, {0xE1, U'А'}, {0xB3, U'Ё'}, {0x80, U'─'}}, {}}},
        {"cp866", {{{0x80, U'А'}, {0xE0, U'р'}, {0xF0, U'Ё'}, {0xB0, U'░'}}, {}}},
    };
    return cases;
}

std::string utf8Of(char32_t c)
{
    std::string s;
    text::appendUtf8(s, c);
    return s;
}

} // namespace

TEST(CodePages, EveryOfferedCodePageReadsItsKnownBytesAndNoUndefinedOnes)
{
    for (const auto& info : text::encodings()) {
        if (info.encoding == Encoding::Automatic)
            continue;
        SCOPED_TRACE(info.name);
        const auto found = codePageCases().find(info.name);
        ASSERT_NE(found, codePageCases().end()) << "a code page is offered without a case here";
        const CodePageCase& c = found->second;
        for (const Known& k : c.known) {
            EXPECT_EQ(text::codePageCharacter(info.encoding, k.byte), k.character) << int{k.byte};
            EXPECT_EQ(text::codePageByte(info.encoding, k.character), k.byte) << int{k.byte};
            EXPECT_EQ(text::decodeText(std::string("x") + static_cast<char>(k.byte), info.encoding),
                      "x" + utf8Of(k.character));
        }
        for (unsigned b = 0; b <= 0xFF; ++b) {
            const auto byte = static_cast<unsigned char>(b);
            const bool undefined = std::find(c.undefined.begin(), c.undefined.end(), byte) != c.undefined.end();
            const auto character = text::codePageCharacter(info.encoding, byte);
            ASSERT_EQ(character.has_value(), !undefined) << b;
            if (undefined) {
                // Kept as the C1 control of the same value where there is one, so no byte is lost.
                const char32_t kept = b < 0xA0 ? b : text::kReplacementCharacter;
                EXPECT_EQ(text::decodeText(std::string(1, static_cast<char>(byte)), info.encoding), utf8Of(kept)) << b;
            } else {
                // ASCII below 0x80, and one byte for one character both ways.
                EXPECT_TRUE(b >= 0x80 || *character == b) << b;
                EXPECT_EQ(text::codePageByte(info.encoding, *character), byte) << b;
            }
        }
        EXPECT_EQ(text::codePageByte(info.encoding, U'中'), std::nullopt);
    }
}

TEST(CodePages, GreekTextReadsWithoutLatinLetters)
{
    // "Οδός" and the three bytes Windows-1253 leaves undefined, which once read as "ª", "Ò", "ÿ".
    EXPECT_EQ(text::decodeText("\xCF\xE4\xFC\xF2 \xAA\xD2\xFF", Encoding::Windows1253), "Οδός \uFFFD\uFFFD\uFFFD");
    // Automatic has not been resolved: it reads as Windows-1252.
    EXPECT_EQ(text::decodeText("\x80\xE9", Encoding::Automatic), "€é");
}

TEST(CodePages, ThreadsReadingEveryCodePageForTheFirstTimeAgree)
{
    std::string everyByte;
    for (int b = 0x20; b <= 0xFF; ++b)
        everyByte += static_cast<char>(b);
    std::vector<std::vector<std::string>> results(4);
    std::vector<std::thread> threads;
    for (auto& result : results)
        threads.emplace_back([&result, &everyByte] {
            for (const auto& info : text::encodings())
                result.push_back(text::decodeText(everyByte, info.encoding));
        });
    for (auto& t : threads)
        t.join();
    for (const auto& result : results)
        EXPECT_EQ(result, results.front());
    // And the same as one thread alone, now that every code page has been read.
    for (std::size_t i = 0; i < text::encodings().size(); ++i)
        EXPECT_EQ(results.front()[i], text::decodeText(everyByte, text::encodings()[i].encoding));
}
