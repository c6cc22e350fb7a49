#include "update/buildVersion.h"

#include <QFile>

#include <gtest/gtest.h>

#include <iostream>
#include <string_view>

namespace {

struct VersionCase {
    const char* name;
    QByteArray bytes;
    const char* expected; // nullptr: no version
};

// Built at run time: a whole marker written as a literal would be a marker in
// this test's own file, which a case below reads.
QByteArray marker(const QByteArray& text)
{
    return QByteArray(update::kVersionMarkerPrefix) + text + '\0';
}

class EmbeddedVersion : public ::testing::TestWithParam<VersionCase> {};

TEST_P(EmbeddedVersion, isReadFromTheMarker)
{
    const std::optional<QVersionNumber> version = update::embeddedVersion(GetParam().bytes);
    if (!GetParam().expected)
        EXPECT_FALSE(version.has_value()) << version->toString().toStdString();
    else
        EXPECT_EQ(version, QVersionNumber::fromString(QString::fromLatin1(GetParam().expected)).normalized());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EmbeddedVersion,
    ::testing::Values(VersionCase{"amidBinaryBytes",
                                  QByteArray("\x7f"
                                             "ELF\0\0",
                                             6) +
                                      marker("0.1.0") + QByteArray(10, '\xff'),
                                  "0.1.0"},
                      VersionCase{"twoOrFourParts", marker("2.7"), "2.7"},
                      VersionCase{"trailingZerosDoNotCount", marker("1.2.0.0"), "1.2"},
                      // A program that looks for markers holds the prefix by itself.
                      VersionCase{"prefixAloneThenMarker", marker("") + "padding" + marker("3.0.1"), "3.0.1"},
                      VersionCase{"twoAgreeing", marker("1.2.3") + "x" + marker("1.2.3"), "1.2.3"},
                      VersionCase{"twoDisagreeing", marker("1.2.3") + "x" + marker("1.2.4"), nullptr},
                      VersionCase{"none", QByteArray("no marker here"), nullptr},
                      VersionCase{"noEndingNul", marker("1.2.3").chopped(1), nullptr},
                      VersionCase{"notDigits", marker("1.2.3-rc1"), nullptr},
                      VersionCase{"emptyPart", marker("1..3"), nullptr},
                      VersionCase{"trailingDot", marker("1.2."), nullptr},
                      VersionCase{"tooLong", marker(QByteArray(33, '1')), nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RunningVersion, isTheProjectVersion)
{
    EXPECT_EQ(update::runningVersion(), QVersionNumber::fromString(TRACELUME_PROJECT_VERSION).normalized());
    EXPECT_FALSE(update::runningVersion().isNull());
}

// What an older build reads from a download: the marker has to survive
// compiling and linking, in this test and in the program itself.
TEST(RunningVersion, isInTheFilesOfProgramsThatCanUpdate)
{
    for (const char* path : {"/proc/self/exe", TRACELUME_PROGRAM}) {
        QFile file(QString::fromLocal8Bit(path));
        if (path == std::string_view(TRACELUME_PROGRAM) && !file.exists()) {
            std::cout << "not built here, skipped: " << path << '\n';
            continue;
        }
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path;
        EXPECT_EQ(update::embeddedVersion(file.readAll()), update::runningVersion()) << path;
    }
}

} // namespace
