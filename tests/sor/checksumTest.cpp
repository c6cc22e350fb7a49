// The stored checksum is compared, never a reason to refuse a file.
#include "support/sorBuilder.h"
#include "testUtil.h"

#include <cstdio>

using namespace sortest;

namespace {

std::string hex16(std::uint16_t v)
{
    // Fits "0x", four digits and the terminating zero, seven bytes in all: 10 gives "0x000a".
    char text[8];
    std::snprintf(text, sizeof text, "0x%04x", v);
    return text;
}

} // namespace

TEST(Checksum, ComparedWithTheVariantsWritersUse)
{
    // Returns a fresh builder at each call, so a checksum set for one row can't carry over into
    // the next.
    auto builder = [] { return SorBuilder().add("GenParams", genParamsBody({})).add("FxdParams", fxdParamsBody({})); };
    const std::string good = builder().build();
    const std::string before = good.substr(0, good.size() - 2); // everything before the value
    const std::uint16_t ccitt = crc16(before);
    // A stored 0 means there is nothing to compare, so the first row needs a value other than 0.
    ASSERT_NE(ccitt, 0);
    // Flipping bits with a non-zero mask always gives a value different from ccitt.
    const auto bad = static_cast<std::uint16_t>(ccitt ^ 0x5555);
    const struct {
        const char* name;
        std::string bytes;
        // True for a match, false for a mismatch, nullopt when no comparison was made.
        std::optional<bool> ok;
        std::string warning; // "" for none
    } cases[] = {
        {"before the value", good, true, ""},
        {"value as zeros", builder().storedChecksum(crc16(before + std::string(2, '\0'))).build(), true, ""},
        {"xmodem", builder().storedChecksum(crc16(before, 0)).build(), true, ""},
        {"mismatch", builder().storedChecksum(bad).build(), false,
         "checksum mismatch: stored " + hex16(bad) + ", computed " + hex16(ccitt)},
        {"stored as 0: nothing to compare, no warning", builder().storedChecksum(0).build(), std::nullopt, ""},
        {"no checksum block", builder().withoutChecksum().build(), std::nullopt, "no checksum block"},
        {"revision 1", SorBuilder().revisionOne().add("SupParams", supParamsBody({})).build(), true, ""},
    };
    for (const auto& c : cases) {
        Decoded d = decode(c.bytes);
        ASSERT_FALSE(d.result.error) << c.name;
        EXPECT_EQ(d.result.record.ChecksumOk, c.ok) << c.name;
        // Both kinds of warning are counted together, so a row that expects one fails if the other
        // comes along with it.
        EXPECT_EQ(warningsStartingWith(d, "checksum") + warningsStartingWith(d, "no checksum"),
                  c.warning.empty() ? 0 : 1)
            << c.name << d.log;
        // The added newline makes the expected text reach the end of its log line.
        EXPECT_TRUE(c.warning.empty() || contains(d.log, c.warning + "\n")) << c.name << d.log;
    }
}
