/*
 * Compares what the update code reads from the running process with the executable on disk, then
 * feeds damaged copies of that file to the format check. Each case patches at most one byte or
 * shortens the copy in memory, so the file itself is never touched. The identity of the running
 * program serves as the reference for what this system accepts.
 */
#include "update/executableFormat.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstddef>

#include <elf.h>

namespace {

// Gives an empty array when the file cannot be opened, which the size assertion in the
// parameterised test then catches.
QByteArray ownFile()
{
    QFile self("/proc/self/exe");
    return self.open(QIODevice::ReadOnly) ? self.readAll() : QByteArray();
}

TEST(ElfIdentity, ofTheRunningProgramMatchesItsFile)
{
    const std::optional<update::ElfIdentity> running = update::runningElfIdentity();
    ASSERT_TRUE(running.has_value());
    EXPECT_EQ(update::elfIdentity(ownFile()), running);
    EXPECT_EQ(running->elfClass, sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32);
#if defined(__x86_64__)
    EXPECT_EQ(running->machine, EM_X86_64);
#endif
}

struct FormatCase {
    const char* name;
    qsizetype offset; // -1: no change
    char value;
    qsizetype keep;       // bytes kept from the start; -1: all
    const char* expected; // part of the error; nullptr: accepted
};

class CheckExecutable : public ::testing::TestWithParam<FormatCase> {};

// Each case changes one byte of, or cuts, this test's own executable.
TEST_P(CheckExecutable, acceptsOnlyProgramsForThisSystem)
{
    const FormatCase& c = GetParam();
    QByteArray bytes = ownFile();
    // Has to precede the patch: the offsets index into the file's header.
    ASSERT_GE(bytes.size(), update::kMinExecutableBytes);
    if (c.offset >= 0)
        bytes[c.offset] = c.value;
    if (c.keep >= 0)
        bytes.truncate(c.keep);
    // value() throws when there is no running identity, which fails the case.
    const std::optional<QString> error = update::checkExecutable(bytes, update::runningElfIdentity().value());
    if (!c.expected)
        EXPECT_FALSE(error.has_value()) << error->toStdString();
    else
        EXPECT_TRUE(error && error->contains(c.expected)) << error.value_or("nullopt").toStdString();
}

// Both numbers are below 256: one byte says it.
#if defined(__x86_64__)
constexpr char kOtherMachine = char(EM_AARCH64);
#else
constexpr char kOtherMachine = char(EM_X86_64);
#endif

// The type and machine fields are two bytes wide, and a patch sets only the first, the low one on
// a little-endian system: a type of 3 (03 00) becomes 1, ET_REL. The row that keeps exactly
// kMinExecutableBytes shows that the minimum itself is accepted.
INSTANTIATE_TEST_SUITE_P(
    Cases, CheckExecutable,
    ::testing::Values(FormatCase{"unchanged", -1, 0, -1, nullptr}, FormatCase{"empty", -1, 0, 0, "only 0 bytes"},
                      FormatCase{"headerOnly", -1, 0, 64, "only 64 bytes"},
                      FormatCase{"justLargeEnough", -1, 0, update::kMinExecutableBytes, nullptr},
                      FormatCase{"noMagic", 1, 'X', -1, "not an executable program"},
                      FormatCase{"unknownVersion", EI_VERSION, 2, -1, "not an executable program"},
                      FormatCase{"objectFile", offsetof(Elf64_Ehdr, e_type), ET_REL, -1, "not an executable program"},
                      FormatCase{"otherClass", EI_CLASS, ELFCLASS32, -1, "another system"},
                      FormatCase{"otherMachine", offsetof(Elf64_Ehdr, e_machine), kOtherMachine, -1, "another system"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
