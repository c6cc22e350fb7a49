/*
 * Stages a new executable beside the running one, in temporary folders, and checks what the folder
 * holds afterwards. A staged build goes through create, one or more appends, optionally map, and
 * then install; each step returns std::nullopt on success and a message on failure. The tests
 * compare bytes, modes, file times and folder entries, so a leftover staging file fails them just
 * as wrong contents do.
 */
#include "update/swapExecutable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// A file that cannot be opened reads as "<missing>", so a comparison tells it apart from an empty
// one.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// ASSERT_TRUE needs a function returning void and leaves only this helper when it fails. The mode
// is set after the file is written, so the umask has no say in it.
void writeFile(const QString& path, const QByteArray& bytes, QFile::Permissions permissions)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    f.setPermissions(permissions);
}

// Names starting with a dot are listed too, or the staging files would go unnoticed. QDir sorts by
// name, so the result can be compared with a fixed list.
QStringList entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
}

constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;
const QDateTime kServerTime(QDate(2025, 5, 6), QTime(7, 8, 9), Qt::UTC);

TEST(SwapPaths, areHiddenSiblings)
{
    const update::SwapPaths p = update::swapPathsFor("/opt/app/tracelume");
    EXPECT_EQ(p.newFile.toStdString(), "/opt/app/.tracelume.new");
    EXPECT_EQ(p.oldFile.toStdString(), "/opt/app/.tracelume.old");
}

TEST(StagedExecutable, installsTheBytesWithModeAndTimeAndCleansUpStaleCopies)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString exe = dir.filePath("tracelume");
    const QString victim = dir.filePath("victim");
    writeFile(exe, "old build", kOwnerOnly);
    writeFile(victim, "not ours", kOwnerOnly);
    // Leftovers of an earlier, interrupted update; the ".new" one a link that
    // must not be written through.
    ASSERT_TRUE(QFile::link(victim, dir.filePath(".tracelume.new")));
    writeFile(dir.filePath(".tracelume.old"), "previous build", kOwnerOnly);

    update::StagedExecutable staged(exe);
    ASSERT_EQ(staged.create(), std::nullopt);
    ASSERT_EQ(staged.append("new "), std::nullopt);
    ASSERT_EQ(staged.append("build"), std::nullopt);
    // Written as it arrives, and not yet executable.
    EXPECT_EQ(readAll(dir.filePath(".tracelume.new")), "new build");
    // 0600 keeps a partly written build from being started.
    EXPECT_EQ(std::filesystem::status(dir.filePath(".tracelume.new").toStdString()).permissions(),
              std::filesystem::perms(0600));
    ASSERT_EQ(staged.map(), std::nullopt);
    EXPECT_EQ(staged.bytes(), "new build");

    EXPECT_EQ(staged.install(kServerTime), std::nullopt);

    EXPECT_EQ(readAll(exe), "new build");
    EXPECT_EQ(readAll(victim), "not ours");
    // The old file had mode 0600, so 0755 comes from install and is not copied from the file it
    // replaces.
    EXPECT_EQ(std::filesystem::status(exe.toStdString()).permissions(), std::filesystem::perms(0755));
    EXPECT_EQ(QFileInfo(exe).fileTime(QFileDevice::FileModificationTime), kServerTime);
    EXPECT_EQ(entries(dir.path()), (QStringList{"tracelume", "victim"}));

    // A server date in the future is not given to the file: it would make every later build look older.
    update::StagedExecutable again(exe);
    ASSERT_EQ(again.create(), std::nullopt);
    ASSERT_EQ(again.append("newer build"), std::nullopt);
    // Taken before install, this gives the lower bound for the stamped time. The check allows one
    // second less, for a file system that stores times more coarsely than the clock.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    EXPECT_EQ(again.install(QDateTime(QDate(2100, 1, 1), QTime(0, 0), Qt::UTC)), std::nullopt);
    const QDateTime stamped = QFileInfo(exe).fileTime(QFileDevice::FileModificationTime);
    EXPECT_TRUE(stamped >= before.addSecs(-1) && stamped <= QDateTime::currentDateTimeUtc())
        << stamped.toString(Qt::ISODate).toStdString();
}

TEST(StagedExecutable, isRemovedUnlessInstalled)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString exe = dir.filePath("tracelume");
    writeFile(exe, "old build", kOwnerOnly);
    {
        // The inner block ends the life of the staged object before the folder is checked; without
        // an install, its destruction has to remove the half-written file.
        update::StagedExecutable staged(exe);
        ASSERT_EQ(staged.create(), std::nullopt);
        ASSERT_EQ(staged.append("half a build"), std::nullopt);
        EXPECT_TRUE(QFile::exists(dir.filePath(".tracelume.new")));
    }
    EXPECT_EQ(readAll(exe), "old build");
    EXPECT_EQ(entries(dir.path()), QStringList{"tracelume"});
}

TEST(StagedExecutable, failsWithoutLeftoversWhenTheExecutableIsMissing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        // No executable exists in this folder. Creating and appending still succeed, and the
        // failure comes only when install has to move the old file aside.
        update::StagedExecutable staged(dir.filePath("tracelume"));
        ASSERT_EQ(staged.create(), std::nullopt);
        ASSERT_EQ(staged.append("new build"), std::nullopt);
        const std::optional<QString> error = staged.install(kServerTime);
        ASSERT_TRUE(error.has_value());
        EXPECT_TRUE(error->contains("cannot move")) << error->toStdString();
    }
    EXPECT_TRUE(entries(dir.path()).isEmpty());
}

} // namespace
