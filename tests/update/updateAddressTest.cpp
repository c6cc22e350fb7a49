/*
 * Checks how placeholders in an address template are replaced and how the complete update address
 * is built from a host and a program name. The template cases run with fixed placeholder values,
 * so they give the same result on every platform; the address test uses the values of the current
 * build.
 */
#include "update/updateAddress.h"

#include <gtest/gtest.h>

namespace {

// The empty third value makes {{.Ext}} vanish: "/{{.Executable}}{{.Ext}}" becomes "/tracelume".
const update::UrlPlaceholders kLinuxAmd64{"linux", "amd64", "", "tracelume"};

struct TemplateCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores, and
    // must differ from the other cases.
    const char* name;
    const char* urlTemplate;
    const char* expected;
};

class FillUrlTemplate : public testing::TestWithParam<TemplateCase> {};

TEST_P(FillUrlTemplate, fills)
{
    const TemplateCase& c = GetParam();
    EXPECT_EQ(update::fillUrlTemplate(QString::fromUtf8(c.urlTemplate), kLinuxAmd64).toStdString(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FillUrlTemplate,
    testing::Values(TemplateCase{"program", update::kUpdateUrlTemplate, "/tracelume/tracelume-linux-amd64"},
                    TemplateCase{"blanksInBraces", "/a/{{ .OS }}-{{.Arch }}", "/a/linux-amd64"},
                    TemplateCase{"executableName", "/{{.Executable}}{{.Ext}}", "/tracelume"},
                    TemplateCase{"noPlaceholder", "/plain/path", "/plain/path"},
                    // Malformed or unknown: the whole template stays as written.
                    TemplateCase{"unknownName", "/x-{{.OS}}-{{.Version}}", "/x-{{.OS}}-{{.Version}}"},
                    TemplateCase{"unclosed", "/x-{{.OS}}-{{.Arch", "/x-{{.OS}}-{{.Arch"},
                    TemplateCase{"notAField", "/x-{{OS}}", "/x-{{OS}}"}),
    [](const testing::TestParamInfo<TemplateCase>& info) { return std::string(info.param.name); });

TEST(UpdateAddress, isHttpsOnTheHostWithThisBuildsPlaceholders)
{
    const QString address = update::updateAddress("updates.example.org", "tracelume");
    // The expected address is put together from the same placeholders, so the test holds on any
    // system; the fixed string below also pins the exact names on 64-bit Linux.
    const update::UrlPlaceholders here = update::currentPlaceholders("tracelume");
    EXPECT_EQ(address, "https://updates.example.org/tracelume/tracelume-" + here.os + "-" + here.arch + here.ext);
#if defined(__linux__) && defined(__x86_64__)
    EXPECT_EQ(address.toStdString(), "https://updates.example.org/tracelume/tracelume-linux-amd64");
#endif
}

} // namespace
