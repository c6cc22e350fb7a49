#include "update/signature.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

struct ToolRun {
    int exitCode = -1;
    QByteArray out;
};

ToolRun runSignTool(const QStringList& args)
{
    QProcess tool;
    tool.start(TRACELUME_SIGN_TOOL, args);
    if (!tool.waitForFinished(10000))
        return {};
    return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1, tool.readAllStandardOutput()};
}

TEST(SignTool, keygenThenSignGivesASignatureTheUpdateCheckAccepts)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString keyFile = dir.filePath("release.key");
    const QString build = dir.filePath("tracelume-linux-amd64");
    {
        QFile f(build);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(100000, 'x') + "build");
    }

    const ToolRun keygen = runSignTool({"keygen", keyFile});
    ASSERT_EQ(keygen.exitCode, 0);
    const auto publicKey = update::parsePublicKeyHex(QString::fromLatin1(keygen.out.trimmed()));
    ASSERT_TRUE(publicKey.has_value()) << keygen.out.toStdString();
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
    f.close();

    EXPECT_NE(runSignTool({"sign", notAKey, notAKey}).exitCode, 0);
    EXPECT_FALSE(QFile::exists(notAKey + ".ed25519"));
    EXPECT_NE(runSignTool({"sign", dir.filePath("missing.key"), notAKey}).exitCode, 0);
    EXPECT_EQ(runSignTool(QStringList{}).exitCode, 2);
    EXPECT_EQ(runSignTool({"keygen"}).exitCode, 2);
}

} // namespace
