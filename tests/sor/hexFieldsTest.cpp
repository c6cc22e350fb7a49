/*
 * Checks the helpers that read numbers from hex text, two digits to a byte, and those that trim
 * and split text fields. They share one habit: unreadable input or a position outside the data
 * gives 0 or an empty string.
 */
#include "sor/hexFields.h"

#include "sor/otdrRawData.h"
#include "sor/textParts.h"
#include "sor/units.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace sor;

TEST(HexFields, ParsHexValueReadsLittleEndianUnsigned)
{
    EXPECT_EQ(parsHexValue("e803"), 1000);
    EXPECT_EQ(parsHexValue("ffffffff"), 4294967295LL);
    EXPECT_EQ(parsHexValue("e80300000000000000000000"), 1000); // high zero bytes are harmless
}

TEST(HexFields, ParsHexValueFailuresReadZero)
{
    // In turn: empty, not hex, an odd number of digits, and a value too large for a signed 64-bit
    // integer. The result alone cannot tell these from a stored zero.
    for (const char* bad : {"", "zz", "abc", "ffffffffffffffff"})
        EXPECT_EQ(parsHexValue(bad), 0) << bad;
}

TEST(HexFields, SignedAndDb)
{
    // The bytes 18 fc are 0xfc18, or 64536; less 65536 that is -1000.
    EXPECT_EQ(parseHexValueSigned("18fc"), -1000);
    EXPECT_EQ(parseHexValueSigned("ff7f"), 32767);
    EXPECT_EQ(parseHexValueSigned("0080"), -32768);
    EXPECT_DOUBLE_EQ(dB(15000), -15.0);
    EXPECT_DOUBLE_EQ(dB(0), 0.0);
}

TEST(HexFields, BodyReadsOnlyInsideItself)
{
    HexBody body("e803ff");
    EXPECT_EQ(body.value(0, 2), 1000);
    EXPECT_FALSE(body.truncated());
    EXPECT_EQ(body.value(2, 1), 255);
    EXPECT_EQ(body.value(2, 2), 0); // one byte short
    EXPECT_TRUE(body.truncated());
    EXPECT_EQ(body.value(-1, 1), 0);
    // A range that runs past the end gives nothing, not the two bytes that do exist.
    EXPECT_EQ(body.bytes(1, 4), "");
}

TEST(TextParts, TrimsAsciiAndUnicodeWhiteSpaceOnly)
{
    EXPECT_EQ(trimSpace(" \t Site A \r\n"), "Site A");
    EXPECT_EQ(trimSpace("\xc2\xa0x\xe3\x80\x80"), "x"); // no-break space, ideographic space
    EXPECT_EQ(trimSpace("\xa0x\xa0"), "\xa0x\xa0");     // a lone byte is not UTF-8, so not space
    EXPECT_EQ(trimSpace("   "), "");
}

TEST(TextParts, SplitKeepsEmptyParts)
{
    // The length is given because the text holds zero bytes; without it the string would end after
    // "a". Its three zeros make four parts, the last one empty.
    const std::string body("a\0\0b\0", 5);
    auto parts = splitAtZero(body);
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_EQ(parts[0], "a");
    EXPECT_EQ(parts[1], "");
    EXPECT_EQ(parts[2], "b");
    EXPECT_EQ(parts[3], "");
    EXPECT_EQ(extractData(parts, 7), "");
}

TEST(HexFields, LongHexIsCappedForDiagnostics)
{
    EXPECT_EQ(cappedHex(""), "");
    EXPECT_EQ(cappedHex(std::string(256, 'a')), std::string(256, 'a'));
    // The cap counts characters but the note counts bytes: 258 digits are 129 bytes.
    EXPECT_EQ(cappedHex(std::string(258, 'a')), std::string(256, 'a') + "\xe2\x80\xa6 (129 bytes)");
}
