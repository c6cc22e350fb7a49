#include "update/swapExecutable.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeFile(const QString& path, const QByteArray& bytes, QFile::Permissions permissions)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    f.setPermissions(permissions);
}

constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;

TEST(SwapPaths, areHiddenSiblings)
{
    const update::SwapPaths p = update::swapPathsFor("/opt/app/tracelume");
    EXPECT_EQ(p.newFile.toStdString(), "/opt/app/.tracelume.new");
    EXPECT_EQ(p.oldFile.toStdString(), "/opt/app/.tracelume.old");
}

TEST(ReplaceExecutable, installsBytesAndModeAndCleansUpStaleCopies)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString exe = dir.filePath("tracelume");
    writeFile(exe, "old build", kOwnerOnly);
    // Leftovers of an earlier, interrupted update.
    writeFile(dir.filePath(".tracelume.new"), "half-written", kOwnerOnly);
    writeFile(dir.filePath(".tracelume.old"), "previous build", kOwnerOnly);

    EXPECT_EQ(update::replaceExecutable(exe, "new build"), std::nullopt);

    EXPECT_EQ(readAll(exe), "new build");
    EXPECT_EQ(std::filesystem::status(exe.toStdString()).permissions(), std::filesystem::perms(0755));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"tracelume"});
}

TEST(ReplaceExecutable, failsWithoutTouchingAnythingWhenTheExecutableIsMissing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::optional<QString> error = update::replaceExecutable(dir.filePath("tracelume"), "new build");
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->contains("cannot move")) << error->toStdString();
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

} // namespace
