/*
 * Checks how the bytes stored in a trace become readable text. One path hands fields to
 * guessCodePage, which picks a code page that decodeText can then apply. The other reads a real
 * trace file and follows its operator and location through traceCodePage and formValuesFromTrace.
 * Expected texts are written here as UTF-8, and small helpers turn them into the single bytes a
 * trace would hold, so the same literal serves as input and as answer.
 */
#include "form/traceForm.h"
#include "sor/otdrRawData.h"
#include "sor/traceText.h"
#include "text/codePage.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using text::Encoding;

// Each character of `utf8` (ASCII, or two bytes) as one byte: `toByte` of its code point.
template <typename ToByte>
std::string singleBytes(std::string_view utf8, ToByte toByte)
{
    // Works for ASCII and two-byte UTF-8 input that is complete: the lead byte is trusted to have
    // one follower, so a three-byte character such as "€" would come out wrong.
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            out += utf8[i++];
            continue;
        }
        // Five bits come from the lead byte and six from the follower. "А" is D0 90, so (0x10 <<
        // 6) | 0x10 gives U+0410.
        const unsigned cp = ((b & 0x1FU) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3FU);
        out += static_cast<char>(toByte(cp));
        i += 2;
    }
    return out;
}

// The offset holds for А-я alone. U+0410 becomes 0xC0 and U+044F becomes 0xFF, but "Ё" is U+0401
// and would give 0xB1, where Windows-1251 has 0xA8.
std::string cp1251(std::string_view utf8)
{
    // The Cyrillic letters А-я of these tests sit at 0xC0-0xFF in Windows-1251.
    return singleBytes(utf8, [](unsigned cp) { return cp - 0x410 + 0xC0; });
}

// Code points up to U+00FF are their own Latin-1 byte, as U+00FC is 0xFC. A higher one would lose
// its upper bits in the cast to char.
std::string latin1(std::string_view utf8)
{
    return singleBytes(
        utf8, [](unsigned cp) { return cp; });
}

} // namespace

TEST(TextDecoding, AutomaticTellsCyrillicFromWestern)
{
    struct Case {
        const char* name;
        std::vector<std::string> texts;
        Encoding expected;
    };
    // Windows-1252 is the answer expected whenever nothing speaks for Cyrillic: no texts, plain
    // ASCII, or lone initials. In the mixed case the valid UTF-8 name must not count, which leaves
    // "Müller" to decide.
    const std::vector<Case> cases = {
        {"Cyrillic name with initials", {cp1251("АНДРЮКОВ А.В.")}, Encoding::Windows1251},
        {"Cyrillic words", {cp1251("Карпенко"), cp1251("АТС Карпеки")}, Encoding::Windows1251},
        {"initials alone are no evidence", {cp1251("А.В.")}, Encoding::Windows1252},
        {"German", {latin1("Müller"), latin1("Köln-Süd")}, Encoding::Windows1252},
        {"French", {latin1("Hélène Lefèvre"), latin1("à Orléans")}, Encoding::Windows1252},
        {"Spanish", {latin1("José Peña"), latin1("Logroño")}, Encoding::Windows1252},
        {"pure ASCII", {"Site A", "OP-12"}, Encoding::Windows1252},
        {"digits and punctuation", {"12.5 km; #3/4 (B)", "+-*/"}, Encoding::Windows1252},
        {"valid UTF-8 is left out", {"Карпенко", latin1("Müller")}, Encoding::Windows1252},
        {"one Cyrillic field outweighs an ASCII one", {"Lab 3", cp1251("Москва")}, Encoding::Windows1251},
        {"many Western letters outweigh a short Cyrillic run",
         {latin1("Müller"), latin1("Köln"), latin1("Zürich"), cp1251("Юг")},
         Encoding::Windows1252},
        {"no texts", {}, Encoding::Windows1252},
    };
    for (const auto& c : cases) {
        // The views point into the strings of c.texts, which outlive the call.
        std::vector<std::string_view> views(c.texts.begin(), c.texts.end());
        EXPECT_EQ(text::guessCodePage(views), c.expected) << c.name;
    }
}

TEST(TextDecoding, CodePagesAndUtf8)
{
    // Valid UTF-8 stays whole, even where the bytes would also read as a code page.
    EXPECT_EQ(text::decodeText("\xd0\xb8", Encoding::Windows1251), "и");
    EXPECT_EQ(text::decodeText(cp1251("Карпенко А.В."), Encoding::Windows1251), "Карпенко А.В.");
    // The same bytes under the wrong page: "К" is stored as 0xCA, which Windows-1252 reads as "Ê".
    EXPECT_EQ(text::decodeText(cp1251("Карпенко"), Encoding::Windows1252), "Êàðïåíêî");
    // The literal is split before "d" because a hex escape takes every hex digit that follows, so
    // "\xf3d" would be one escape.
    EXPECT_EQ(text::decodeText("\x80 \xa3\xf3"
                               "d\x9f",
                               Encoding::Windows1250),
              "€ Łódź");
    EXPECT_EQ(text::decodeText("\x80", Encoding::Windows1252), "€");
    // ISO 8859-1 maps 0x80 to the control character U+0080, where Windows-1252 has the euro sign.
    EXPECT_EQ(text::decodeText("\x80", Encoding::Iso8859p1), "\u0080");
    // A byte Windows-1252 leaves undefined keeps its value.
    EXPECT_EQ(text::decodeText("\x81", Encoding::Windows1252), "\u0081");
    EXPECT_EQ(text::decodeText("\xeb\xcf\xd2", Encoding::Koi8R), "Кор");

    EXPECT_EQ(text::encodingFromName("Windows-1251"), Encoding::Windows1251);
    EXPECT_EQ(text::encodingFromName("cp1250"), Encoding::Windows1250);
    EXPECT_EQ(text::encodingFromName("auto"), Encoding::Automatic);
    EXPECT_EQ(text::encodingFromName("utf-16"), std::nullopt);
    // Each name listed by encodings() must lead back to its own encoding.
    for (const auto& info : text::encodings())
        EXPECT_EQ(text::encodingFromName(info.name), info.encoding) << info.name;
}

TEST(TextDecoding, CyrillicSamples)
{
    const std::filesystem::path dir = TRACELUME_REAL_TRACES_DIR;
    struct Case {
        const char* file;
        const char* operatorAutomatic;
        const char* operatorWestern;
        const char* locationAAutomatic;
        const char* locationAWestern;
    };
    // The Western columns are the same stored bytes read as Windows-1252, so each pair shows one
    // field under two pages. A null location would skip the form checks for that file.
    const Case cases[] = {
        {"iit-mtp6000-cyrillic.sor", "Карпенко А.В.", "Êàðïåíêî À.Â.", "АТС Карпеки", "ÀÒÑ Êàðïåêè"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const sor::SorResult result = sor::ReadSorFile((dir / c.file).string());
        ASSERT_FALSE(result.error) << *result.error;
        const auto& g = result.record.GeneralParams;
        // Automatic asks for a choice made from the record's own texts, and the result is a
        // concrete page that decodeText can take.
        const Encoding chosen = sor::traceCodePage(result.record, Encoding::Automatic);
        EXPECT_EQ(chosen, Encoding::Windows1251);
        EXPECT_EQ(text::decodeText(g.Operator, chosen), c.operatorAutomatic);
        EXPECT_EQ(text::decodeText(g.Operator, Encoding::Windows1252), c.operatorWestern);
        if (c.locationAAutomatic == nullptr)
            continue;
        // The form trims nothing more: the stored location starts with a blank.
        const auto automatic = form::formValuesFromTrace(result.record);
        const auto western = form::formValuesFromTrace(result.record, Encoding::Windows1252);
        EXPECT_EQ(automatic.locationStart.trimmed(), QString::fromUtf8(c.locationAAutomatic));
        EXPECT_EQ(western.locationStart.trimmed(), QString::fromUtf8(c.locationAWestern));
        // The form values name the page that was used, not the Automatic that was asked for.
        EXPECT_EQ(automatic.codePage, Encoding::Windows1251);
        EXPECT_EQ(western.codePage, Encoding::Windows1252);
    }
}
