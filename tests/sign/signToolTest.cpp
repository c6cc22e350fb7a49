/*
 * Runs the signing tool as a child process and judges it by its exit code, its two output streams
 * and the files it leaves on disk. Signatures it writes are checked in this process with
 * update::verifySignature, against the public key that keygen printed, so tool and update check
 * must agree on both formats. The fixture makes a key and a small build before its tests start;
 * the plain tests set up their own folder. Bad usage is expected to exit with 2, and a well-formed
 * command that fails on a folder, an existing signature or a full output with 1.
 */
#include "update/signature.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

struct ToolRun {
    int exitCode = -1; // -1: crashed or hung
    QByteArray out;
    QByteArray err;
};

// Blocks for up to ten seconds. A tool that can't be started or doesn't finish in time gives the
// default ToolRun: exit code -1 and both streams empty.
ToolRun runSignTool(const QStringList& args)
{
    QProcess tool;
    tool.start(TRACELUME_SIGN_TOOL, args);
    if (!tool.waitForFinished(10000))
        return {};
    // QProcess gives a meaningful exit code only after a normal exit, so a crash is mapped to -1
    // here.
    return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1, tool.readAllStandardOutput(),
            tool.readAllStandardError()};
}

// A file that can't be opened reads as "<missing>" rather than as empty, so a comparison can tell
// a lost file from an empty one and the failure message shows it.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The QFile closes on return, which flushes the bytes before a tool run can read them. ASSERT_TRUE
// needs a void function and leaves this one only, not the calling test.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A release key and a build to sign, in a folder of their own.
struct SignFixture : ::testing::Test {
    // Deletes the folder and its contents when the test ends.
    QTemporaryDir dir;
    QString keyFile;
    QByteArray publicKeyHex;
    QString build;

    // A fatal failure in here makes gtest skip the test body, so tests can rely on the key and the
    // build being there.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        keyFile = dir.filePath("release.key");
        const ToolRun keygen = runSignTool({"keygen", keyFile});
        ASSERT_EQ(keygen.exitCode, 0);
        publicKeyHex = keygen.out.trimmed();
        build = dir.filePath("tracelume");
        writeFile(build, "a build");
    }

    // Reads the file and its signature from disk at each call, so it judges what the latest tool
    // run left. value() throws if keygen's output was not a valid key.
    bool signatureVerifies(const QString& file) const
    {
        return update::verifySignature(readAll(file), readAll(file + ".ed25519"),
                                       update::parsePublicKeyHex(QString::fromLatin1(publicKeyHex)).value());
    }
};

TEST(SignTool, keygenThenSignGivesASignatureTheUpdateCheckAccepts)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString keyFile = dir.filePath("release.key");
    const QString build = dir.filePath("tracelume-linux-amd64");
    {
        // The inner scope closes the file, so all 100005 bytes are on disk before the tool signs
        // it.
        QFile f(build);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(100000, 'x') + "build");
    }

    const ToolRun keygen = runSignTool({"keygen", keyFile});
    ASSERT_EQ(keygen.exitCode, 0);
    const auto publicKey = update::parsePublicKeyHex(QString::fromLatin1(keygen.out.trimmed()));
    ASSERT_TRUE(publicKey.has_value()) << keygen.out.toStdString();
    // Compared for equality: the owner may read and write, and one extra bit for group or others
    // fails the test.
    EXPECT_EQ(std::filesystem::status(keyFile.toStdString()).permissions(), std::filesystem::perms(0600));

    // An existing key is never overwritten.
    const QByteArray key = [&] {
        QFile f(keyFile);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    EXPECT_NE(runSignTool({"keygen", keyFile}).exitCode, 0);
    QFile keyAgain(keyFile);
    ASSERT_TRUE(keyAgain.open(QIODevice::ReadOnly));
    EXPECT_EQ(keyAgain.readAll(), key);

    ASSERT_EQ(runSignTool({"sign", keyFile, build}).exitCode, 0);
    QFile signature(build + ".ed25519");
    ASSERT_TRUE(signature.open(QIODevice::ReadOnly));
    const QByteArray signatureBytes = signature.readAll();
    // An Ed25519 signature is 64 bytes, so the file holds it raw; as hex it would be 128
    // characters.
    EXPECT_EQ(signatureBytes.size(), 64);
    QFile buildFile(build);
    ASSERT_TRUE(buildFile.open(QIODevice::ReadOnly));
    EXPECT_TRUE(update::verifySignature(buildFile.readAll(), signatureBytes, *publicKey));

    EXPECT_EQ(runSignTool({"verify", QString::fromLatin1(keygen.out.trimmed()), build}).exitCode, 0);
}

TEST(SignTool, refusesBadInput)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString notAKey = dir.filePath("not.key");
    QFile f(notAKey);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("0123\n");
    // f stays in scope for the rest of the test, so it is closed by hand to get the bytes to disk
    // before the tool reads them.
    f.close();

    EXPECT_NE(runSignTool({"sign", notAKey, notAKey}).exitCode, 0);
    EXPECT_FALSE(QFile::exists(notAKey + ".ed25519"));
    EXPECT_NE(runSignTool({"sign", dir.filePath("missing.key"), notAKey}).exitCode, 0);
    EXPECT_EQ(runSignTool(QStringList{}).exitCode, 2);
    EXPECT_EQ(runSignTool({"keygen"}).exitCode, 2);
}

TEST_F(SignFixture, aFolderArgumentIsAClearError)
{
    const QString folder = dir.filePath("folder");
    ASSERT_TRUE(QDir().mkdir(folder));
    // One folder in the place of each path argument: the key to sign with, the file to sign, the
    // file to verify and the key to create.
    const QList<QStringList> cases = {
        {"sign", folder, build},
        {"sign", keyFile, folder},
        {"verify", QString::fromLatin1(publicKeyHex), folder},
        {"keygen", folder},
    };
    for (const QStringList& args : cases) {
        const ToolRun run = runSignTool(args);
        EXPECT_EQ(run.exitCode, 1) << args.join(' ').toStdString() << ": " << run.err.toStdString();
        EXPECT_TRUE(run.err.startsWith("tracelume-sign: ") && run.err.contains("folder")) << run.err.toStdString();
    }
    EXPECT_FALSE(QFile::exists(folder + ".ed25519"));
}

TEST_F(SignFixture, anExistingSignatureIsReplacedOnlyWithForceAndNeverThroughALink)
{
    const QString signature = build + ".ed25519";
    const QString victim = dir.filePath("victim");
    writeFile(victim, "someone else's file");

    struct Case {
        const char* name;
        bool link; // the signature's name is a link to the victim, else a stale file
    };
    for (const Case& c : {Case{"link", true}, Case{"stale file", false}}) {
        SCOPED_TRACE(c.name);
        // Removes the previous round's signature, since link() doesn't overwrite an existing name.
        // In the first round there is nothing to remove and the false result is ignored.
        QFile::remove(signature);
        if (c.link)
            ASSERT_TRUE(QFile::link(victim, signature));
        else
            writeFile(signature, "stale");

        const ToolRun refused = runSignTool({"sign", keyFile, build});
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_TRUE(refused.err.contains("--force")) << refused.err.toStdString();
        // A refused run must leave the name as it was: still a link in the first round, still a
        // plain file in the second.
        EXPECT_EQ(QFileInfo(signature).isSymLink(), c.link);

        EXPECT_EQ(runSignTool({"sign", "--force", keyFile, build}).exitCode, 0);
        // With --force the link itself has to give way to a plain file. Writing through it would
        // leave the link in place and change the victim, which the check on its contents below
        // would catch.
        EXPECT_FALSE(QFileInfo(signature).isSymLink());
        EXPECT_TRUE(signatureVerifies(build));
        EXPECT_EQ(readAll(victim), "someone else's file");
    }
    // The four are release.key, tracelume, tracelume.ed25519 and victim. Hidden files are counted
    // too, so a leftover with a leading dot would show up.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 4); // no temporary file left
}

TEST_F(SignFixture, signingAnEmptyFileWarns)
{
    const QString empty = dir.filePath("empty");
    writeFile(empty, {});
    const ToolRun run = runSignTool({"sign", keyFile, empty});
    EXPECT_EQ(run.exitCode, 0);
    // The warning goes to standard error while the exit code stays 0, and the signature is still
    // written and valid.
    EXPECT_TRUE(run.err.contains("warning") && run.err.contains("empty")) << run.err.toStdString();
    EXPECT_TRUE(signatureVerifies(empty));

    // The counterpart: a build with content must leave standard error empty, which ties the
    // warning to the empty file.
    const ToolRun quiet = runSignTool({"sign", keyFile, build});
    EXPECT_EQ(quiet.exitCode, 0);
    EXPECT_EQ(quiet.err, QByteArray());
}

} // namespace

TEST(SignTool, keygenWhosePublicKeyCannotBePrintedKeepsNoKey)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString keyFile = dir.filePath("release.key");
    QProcess tool;
    // Every write to /dev/full fails as if the disk were full. runSignTool has no way to redirect
    // the output, so the process is set up by hand.
    tool.setStandardOutputFile("/dev/full");
    tool.start(TRACELUME_SIGN_TOOL, {"keygen", keyFile});
    ASSERT_TRUE(tool.waitForFinished(10000));
    EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tool.exitCode(), 1);
    const QString err = QString::fromUtf8(tool.readAllStandardError());
    EXPECT_TRUE(err.contains("No space left on device")) << err.toStdString();
    // Since keygen refuses to overwrite a key, a leftover here would also block the second run
    // below.
    EXPECT_FALSE(QFile::exists(keyFile)) << "a key whose public half was lost is of no use";
    // So a second run, with somewhere to print, makes one.
    EXPECT_EQ(runSignTool({"keygen", keyFile}).exitCode, 0);
    EXPECT_TRUE(QFile::exists(keyFile));
}
