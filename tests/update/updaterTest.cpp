// The update check end to end, against an HTTP server on 127.0.0.1 started
// by the test, with a shell script standing in for the running executable
// and a small program (update_fake_build) for the new build.

#include "update/updater.h"

#include "testHttpServer.h"
#include "update/executableFormat.h"
#include "update/qtUpdateUi.h"
#include "update/update.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QProgressDialog>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <sodium.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <mutex>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace update;

namespace {

// An upper limit for each wait, not a delay: a wait ends as soon as its condition holds.
constexpr int kWaitMs = 10000;
const QByteArray kExePath = "/tracelume/tracelume-linux-amd64";
const QByteArray kSignaturePath = kExePath + ".ed25519";
// The times come in pairs, one as a QDateTime to compare with the file's time and one as the HTTP
// text the server sends. Both halves of a pair have to name the same second, so change them
// together.
const QDateTime kExeTime(QDate(2024, 1, 1), QTime(12, 0, 0), Qt::UTC);
const QByteArray kExeTimeHttp = "Mon, 01 Jan 2024 12:00:00 GMT";
const QByteArray kNewerHttp = "Sat, 01 Jun 2024 08:30:00 GMT";
const QDateTime kNewerTime(QDate(2024, 6, 1), QTime(8, 30, 0), Qt::UTC);
const QByteArray kFarFutureHttp = "Fri, 01 Jan 2100 00:00:00 GMT";
const QDateTime kFarFuture(QDate(2100, 1, 1), QTime(0, 0, 0), Qt::UTC);
const QByteArray kOldBuild = "#!/bin/sh\necho old build\n";
// The running build's version in these tests; "1.10.0" is newer, as numbers.
const QVersionNumber kRunningVersion(1, 4, 2);
// As text this would sort before "1.4.2", because '1' comes before '4'; as numbers, 10 is greater
// than 4. It has to stay above kRunningVersion, or the tests that install a build would end as not
// newer.
const QByteArray kNewerVersion = "1.10.0";

// The fake build with `version` in its marker, padded to a plausible size.
QByteArray buildWithVersion(const QByteArray& version)
{
    QFile file(QStringLiteral(TRACELUME_FAKE_BUILD));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.readAll();
    const QByteArray placeholder = QByteArray(kVersionMarkerPrefix) + "0.0.0";
    const qsizetype at = bytes.indexOf(placeholder);
    // The marker has to occur exactly once, or the version could be written in the wrong place. A
    // missing or repeated marker, or a version that is too long, gives an empty result, which
    // init() turns into a failure.
    if (at < 0 || bytes.indexOf(placeholder, at + 1) >= 0 || version.size() > kMaxVersionTextBytes)
        return {};
    // sizeof counts the terminating zero of the prefix, hence the minus one: start is the first
    // character of the version text.
    const qsizetype start = at + qsizetype(sizeof(kVersionMarkerPrefix)) - 1;
    // Exactly as many bytes are put in as are taken out, so nothing after the marker moves.
    // "1.10.0" fills six bytes and zeros fill the rest; the extra byte leaves at least one zero
    // after the longest version allowed.
    bytes.replace(start, kMaxVersionTextBytes + 1, version.leftJustified(kMaxVersionTextBytes + 1, '\0', true));
    // Zeros after the end of an ELF program do not stop it from running, so the padded file can
    // still be started by the restart test.
    if (bytes.size() < kMinExecutableBytes)
        bytes.append(QByteArray(kMinExecutableBytes - bytes.size(), '\0'));
    return bytes;
}

// Answers questions from a script, records everything else. Its functions
// are called on the check's background thread.
struct ScriptedUi {
    // Guards the fields while a check runs, since its thread writes them. During that time the
    // tests read through questionCount() and cancelButton(); they read the fields directly only
    // once the check has finished.
    std::mutex mutex;
    std::deque<bool> answers; // one per question; none left means "no"
    // When set, a question is recorded and its handoff kept, but no answer is put in, like a
    // dialog the user has left open.
    bool holdQuestions = false;
    std::shared_ptr<AnswerHandoff> heldAnswer;
    QStringList questions;
    QStringList errors;
    QStringList notices;
    QList<QPair<qint64, qint64>> progress;
    int progressShown = 0;
    int progressHidden = 0;
    int quitCalls = 0;
    std::function<void()> cancel; // what the progress dialog's Cancel button does

    int questionCount()
    {
        std::lock_guard lock(mutex);
        return int(questions.size());
    }
    // Returns a copy, so the caller runs the function after the lock is released. The mutex is not
    // recursive: calling it under the lock would hang if it led back into this object on the same
    // thread.
    std::function<void()> cancelButton()
    {
        std::lock_guard lock(mutex);
        return cancel;
    }

    // Each function holds a shared pointer to the script, so the script lives for as long as any
    // copy of the returned UpdateUi does, even after the test has dropped its own pointer.
    static UpdateUi seam(const std::shared_ptr<ScriptedUi>& self)
    {
        UpdateUi ui;
        ui.ask = [self](const QString& title, const QString& message, std::shared_ptr<AnswerHandoff> answer) {
            std::lock_guard lock(self->mutex);
            self->questions.append(title + " | " + message);
            if (self->holdQuestions) {
                self->heldAnswer = answer;
                return;
            }
            // An empty script counts as "no", so an unexpected question is refused and cannot lead
            // to an installation or a restart. It is still recorded and shows up in the comparison
            // of questions.
            const bool yes = !self->answers.empty() && self->answers.front();
            if (!self->answers.empty())
                self->answers.pop_front();
            answer->put(yes);
        };
        ui.showProgress = [self](std::function<void()> cancel) {
            std::lock_guard lock(self->mutex);
            ++self->progressShown;
            self->cancel = std::move(cancel);
        };
        ui.setProgress = [self](qint64 received, qint64 total) {
            std::lock_guard lock(self->mutex);
            self->progress.append({received, total});
        };
        ui.hideProgress = [self] {
            std::lock_guard lock(self->mutex);
            ++self->progressHidden;
        };
        ui.showError = [self](const QString& message) {
            std::lock_guard lock(self->mutex);
            self->errors.append(message);
        };
        ui.showNotice = [self](const QString& message) {
            std::lock_guard lock(self->mutex);
            self->notices.append(message);
        };
        ui.quitApplication = [self] {
            std::lock_guard lock(self->mutex);
            ++self->quitCalls;
        };
        return ui;
    }
};

// Title and message joined by " | ", in the form in which ask records them. The comparison is
// exact, line breaks included.
const QString kOffer = QStringLiteral("Application Update | New version found\n\nDo you wish to update?\n");
const QString kRestart =
    QStringLiteral("Application Update | The application was updated.\nDo you wish to restart it?\n");

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Sets or clears the immutable attribute of a folder (chattr +i); false where the
// file system or the process's rights do not allow it.
bool setImmutable(const QString& folder, bool immutable)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The present flags are read first and only the immutable bit is changed, so the folder's
    // other attributes survive both setting and clearing.
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

// Includes hidden names, because the staged file starts with a dot and would otherwise escape the
// check for leftovers.
QStringList dirEntries(const QString& path)
{
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

// Drives complete checks through Updater, with the server and the test sharing one thread while
// the check works in the background. QtTest calls init() and cleanup() around each data row, so
// every row gets its own folder, executable, server and script; only the key pair and one
// environment variable last for the whole run. A typical test sets routes, then answers, runs the
// check, and then looks at the outcome, the recorded dialogs, the requests and the files.
class UpdaterTest : public QObject {
    Q_OBJECT

private:
    // Both buffers get their full size here because libsodium writes the keys straight into them.
    QByteArray publicKey_{crypto_sign_PUBLICKEYBYTES, '\0'};
    QByteArray secretKey_{crypto_sign_SECRETKEYBYTES, '\0'};
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<TestHttpServer> server_;
    std::shared_ptr<ScriptedUi> ui_;
    QString exe_;
    QString record_; // where the new build writes what it was started with
    QByteArray newBuild_;

    QByteArray sign(const QByteArray& message) const
    {
        // The buffer is sized before the call, since libsodium fills it through a raw pointer. The
        // length pointer may be null because an ed25519 signature has a fixed length of 64 bytes.
        QByteArray signature(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(message.constData()),
                             static_cast<unsigned long long>(message.size()),
                             reinterpret_cast<const unsigned char*>(secretKey_.constData()));
        return signature;
    }

    // Needs a listening server, whose port goes into the address. The settings file lies in
    // "records" and not beside the executable, so the checks for leftovers in "app" do not see it.
    // Every call within a test names the same settings file, which is how a second check finds
    // what the first one remembered.
    UpdaterConfig config() const
    {
        UpdaterConfig c;
        c.updateUrl = server_->url(kExePath);
        c.executablePath = exe_;
        c.publicKey = publicKey_;
        // One argument with a space and one that is empty show whether arguments are passed on one
        // by one; joining and splitting them again would lose both.
        c.restartArguments = {"--alpha", "two words", ""};
        c.allowLoopbackHttp = true;
        c.currentVersion = kRunningVersion;
        c.settingsPath = dir_->filePath("records/settings.ini");
        return c;
    }

    // A newer build whose signature matches, served with its length.
    void serveNewerSignedBuild() { serveSigned(newBuild_); }

    void serveSigned(const QByteArray& build, const QByteArray& lastModified = kNewerHttp)
    {
        // The braces fill Route in order: status, body, headers, announceLength, announcedLength.
        // What is left out, stallAfter and silent, keeps its default. Setting a route again
        // replaces it, so tests call this first and then override the one route they want to
        // spoil.
        server_->setRoute(kExePath, {200, build, {{"Last-Modified", lastModified}}, true, -1});
        server_->setRoute(kSignaturePath, {200, sign(build), {}, true, -1});
    }

    CheckResult runCheck(UpdaterConfig c)
    {
        Updater updater(std::move(c), ScriptedUi::seam(ui_));
        // The spy is connected before start(), so even a check that ends quickly is seen. Its
        // wait() runs the event loop of this thread, and the HTTP server answers from that same
        // loop; blocking here in another way would leave the check without a reply.
        QSignalSpy finished(&updater, &Updater::finished);
        updater.start();
        // A check that hangs is reported as Cancelled with a text of its own, so tests expecting
        // another outcome fail after kWaitMs and do not block.
        if (!finished.wait(kWaitMs))
            return {CheckOutcome::Cancelled, QString("the check did not end in time")};
        return updater.result();
    }

    // Qt may send a request again when the answer arrives together with the
    // close of the connection, so only distinct requests count in some checks.
    QList<QByteArray> distinctRequestLines() const
    {
        QList<QByteArray> lines = server_->requestLines();
        // std::unique drops only neighbouring repeats: HEAD, HEAD, GET becomes HEAD, GET, while a
        // HEAD repeated after the GET would stay. The order of the requests is therefore still
        // checked.
        lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
        return lines;
    }

    // A second check against the same server: nothing offered, only the HEAD request.
    void expectNoOfferOnTheNextCheck()
    {
        // Remembers how many requests there were, so that mid() below leaves only those of the
        // second check.
        const qsizetype requestsBefore = server_->requests().size();
        const QStringList questionsBefore = ui_->questions;
        // Both answers are "yes", so a wrongly repeated offer would be accepted and change the
        // outcome as well as the list of questions.
        ui_->answers = {true, true};
        QCOMPARE(runCheck(config()).outcome, CheckOutcome::NotNewer);
        QCOMPARE(ui_->questions, questionsBefore);
        QCOMPARE(server_->requestLines().mid(requestsBefore), QList<QByteArray>{"HEAD " + kExePath});
    }

    void setExecutableTime(const QDateTime& time)
    {
        QFile f(exe_);
        // ReadWrite keeps the contents; WriteOnly alone would empty the file before its time is
        // set.
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(time, QFileDevice::FileModificationTime));
    }

    // The time is compared as well as the bytes, so a file rewritten with the same contents is
    // noticed too. The folder has to hold the executable and nothing else, which rules out staged
    // or set-aside copies.
    void expectExecutableUntouched()
    {
        QCOMPARE(readFile(exe_), kOldBuild);
        QCOMPARE(QFileInfo(exe_).fileTime(QFileDevice::FileModificationTime), kExeTime);
        QCOMPARE(dirEntries(QFileInfo(exe_).path()), QStringList{"tracelume"});
    }

private slots:
    void initTestCase()
    {
        // Has to come before the key pair is made. The result is 1 when the library was already
        // initialised, so anything from 0 up is a success.
        QVERIFY(sodium_init() >= 0);
        crypto_sign_keypair(reinterpret_cast<unsigned char*>(publicKey_.data()),
                            reinterpret_cast<unsigned char*>(secretKey_.data()));
        // A process started by the updater should inherit this; the restart test looks for
        // "mark=inherited" in what the new build records.
        qputenv("TRACELUME_TEST_MARK", "inherited");
    }

    void init()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        QDir().mkpath(dir_->filePath("records"));
        exe_ = dir_->filePath("app/tracelume");
        QVERIFY(QDir().mkpath(dir_->filePath("app")));
        record_ = dir_->filePath("records/started.txt");
        {
            // The block closes the file, and so writes its bytes out, before the time is set
            // further down. A write after that would replace kExeTime with the current time, and
            // the comparisons with the server's dates would no longer hold.
            QFile f(exe_);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(kOldBuild);
        }
        // Only the owner gets rights here (0700), so the 0755 expected after an update cannot have
        // been copied from the old file.
        QFile(exe_).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile f(exe_);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(kExeTime, QFileDevice::FileModificationTime));
        f.close();
        // Tells the new build where to write its record. The path lies in this test's folder, so a
        // record from an earlier test cannot be mistaken for a new one.
        qputenv("TRACELUME_TEST_RECORD", record_.toLocal8Bit());
        newBuild_ = buildWithVersion(kNewerVersion);
        QVERIFY(!newBuild_.isEmpty());
        server_ = std::make_unique<TestHttpServer>();
        QVERIFY(server_->listen());
        ui_ = std::make_shared<ScriptedUi>();
    }

    void cleanup()
    {
        // The server goes first, which closes connections that a stalled or silent route left
        // open; the folder with the files goes last.
        server_.reset();
        ui_.reset();
        dir_.reset();
    }

    void notNewerGivesNoOffer_data()
    {
        QTest::addColumn<QByteArray>("lastModified");
        // An equal date counts as not newer. The second row is twelve hours and one second older
        // than the executable.
        QTest::newRow("equal") << kExeTimeHttp;
        QTest::newRow("older") << QByteArray("Sun, 31 Dec 2023 23:59:59 GMT");
    }
    void notNewerGivesNoOffer()
    {
        QFETCH(QByteArray, lastModified);
        server_->setRoute(kExePath, {200, newBuild_, {{"Last-Modified", lastModified}}, true, -1});
        const CheckResult result = runCheck(config());
        QCOMPARE(result.outcome, CheckOutcome::NotNewer);
        QCOMPARE(ui_->questions, QStringList());
        QCOMPARE(ui_->errors, QStringList());
        // The check ends after the first HEAD: neither the signature nor the build is requested.
        QCOMPARE(server_->requestLines(), QList<QByteArray>{"HEAD " + kExePath});
    }

    void headFailureShowsUpgradeError_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("lastModified");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no Last-Modified") << 200 << QByteArray() << "Upgrade error: no Last-Modified served\n";
        QTest::newRow("unparsable") << 200 << QByteArray("yesterday")
                                    << "Upgrade error: cannot parse Last-Modified \"yesterday\"\n";
        // Only the start of the message is compared, so this row does not pin the wording for a
        // 404. It does send a valid newer date, so the failure has to come from the status.
        QTest::newRow("not found") << 404 << kNewerHttp << "Upgrade error: ";
    }
    void headFailureShowsUpgradeError()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, lastModified);
        QFETCH(QString, expected);
        TestHttpServer::Route route{status, {}, {}, true, -1};
        if (!lastModified.isEmpty())
            route.headers.append({"Last-Modified", lastModified});
        server_->setRoute(kExePath, route);
        const CheckResult result = runCheck(config());
        QCOMPARE(result.outcome, CheckOutcome::Failed);
        QCOMPARE(ui_->errors.size(), 1);
        QVERIFY2(ui_->errors[0].startsWith(expected) && ui_->errors[0].endsWith('\n'), qPrintable(ui_->errors[0]));
        // The line break belongs to the dialog text, not to the error.
        QVERIFY(result.error && !result.error->isEmpty() && !result.error->endsWith('\n'));
        QCOMPARE(ui_->questions, QStringList());
        expectExecutableUntouched();
    }

    void redirectsStayOnTheUpdateServer_data()
    {
        QTest::addColumn<QString>("location"); // %1: this server's port, %2: another server's
        QTest::addColumn<bool>("followed");
        QTest::newRow("same server, relative") << "/mirror/tracelume" << true;
        QTest::newRow("same server, absolute") << "http://127.0.0.1:%1/mirror/tracelume" << true;
        // This name leads to the same machine and port, and is still refused: the host has to
        // match as written, not by what it resolves to.
        QTest::newRow("other host name") << "http://localhost:%1/mirror/tracelume" << false;
        QTest::newRow("other port") << "http://127.0.0.1:%2/mirror/tracelume" << false;
        QTest::newRow("https elsewhere") << "https://example.org/mirror/tracelume" << false;
    }
    void redirectsStayOnTheUpdateServer()
    {
        QFETCH(QString, location);
        QFETCH(bool, followed);
        TestHttpServer other;
        QVERIFY(other.listen());
        // The target's date equals the executable's, so a redirect that is followed ends as
        // NotNewer without any question. Both servers offer it; a redirect wrongly followed to the
        // other one would therefore succeed and be noticed.
        const TestHttpServer::Route target{200, {}, {{"Last-Modified", kExeTimeHttp}}, true, -1};
        server_->setRoute("/mirror/tracelume", target);
        other.setRoute("/mirror/tracelume", target);
        const QByteArray targetUrl = QString(location)
                                         .replace("%1", QString::number(server_->url("").port()))
                                         .replace("%2", QString::number(other.url("").port()))
                                         .toLatin1();
        server_->setRoute(kExePath, {302, {}, {{"Location", targetUrl}}, true, -1});

        const CheckResult result = runCheck(config());
        if (followed) {
            QCOMPARE(result.outcome, CheckOutcome::NotNewer);
            // The redirect is followed on this server and nowhere else. Qt may send the
            // first HEAD again, after the redirected one when the close came late.
            QList<QByteArray> asked = server_->requestLines();
            // Sorted before repeats are removed, because a repeated HEAD may come after the
            // redirected one and std::unique sees only neighbours. The order of the requests is
            // given up for that.
            std::sort(asked.begin(), asked.end());
            asked.erase(std::unique(asked.begin(), asked.end()), asked.end());
            QList<QByteArray> wanted{"HEAD " + kExePath, QByteArray("HEAD /mirror/tracelume")};
            std::sort(wanted.begin(), wanted.end());
            QCOMPARE(asked, wanted);
        } else {
            QCOMPARE(result.outcome, CheckOutcome::Failed);
            QCOMPARE(ui_->errors.size(), 1);
            QVERIFY2(ui_->errors[0].contains("redirects to " + targetUrl), qPrintable(ui_->errors[0]));
            QCOMPARE(server_->requestLines(), QList<QByteArray>{"HEAD " + kExePath});
        }
        // Holds for every row: even a refused redirect must not reach the other server.
        QCOMPARE(other.requestLines(), QList<QByteArray>());
    }

    // Each failure says what happened, not a detail of how the request ended.
    void failuresSayWhatHappened_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("expected"); // %1: the server's address
        QTest::newRow("redirect loop")
            << "loop"
            << "%1/tracelume/tracelume-linux-amd64: the server redirects more than 5 times (in a loop";
        QTest::newRow("redirect chain") << "chain"
                                        << "%1/tracelume/tracelume-linux-amd64: the server redirects more than 5 times";
        QTest::newRow("redirect to ftp") << "ftp"
                                         << "the server redirects to ftp://127.0.0.1/tracelume; only the same host";
        QTest::newRow("redirect to data") << "data"
                                          << "the server redirects to data:,tracelume; only the same host";
        QTest::newRow("read-only folder") << "read-only"
                                          << "cannot install updates: the program's folder";
    }
    void failuresSayWhatHappened()
    {
        QFETCH(QString, fault);
        QFETCH(QString, expected);
        serveNewerSignedBuild();
        ui_->answers = {true, true};
        const QString app = QFileInfo(exe_).path();
        // "loop" sends the path back to itself. "chain" links eight different paths, from kExePath
        // to /r1, /r2 and on to /r8, so it passes the limit of 5 without ever visiting an address
        // twice.
        if (fault == "loop")
            server_->setRoute(kExePath, {302, {}, {{"Location", kExePath}}, true, -1});
        else if (fault == "chain")
            for (int i = 0; i < 8; ++i)
                server_->setRoute(i == 0 ? kExePath : "/r" + QByteArray::number(i),
                                  {302, {}, {{"Location", "/r" + QByteArray::number(i + 1)}}, true, -1});
        else if (fault == "ftp")
            server_->setRoute(kExePath, {302, {}, {{"Location", "ftp://127.0.0.1/tracelume"}}, true, -1});
        else if (fault == "data")
            server_->setRoute(kExePath, {302, {}, {{"Location", "data:,tracelume"}}, true, -1});
        else if (fault == "read-only" && !setImmutable(app, true))
            QSKIP("an immutable folder (chattr +i, which even root cannot write in) is not available here");
        // Cleared however the test ends, so that the folder can be removed.
        const std::unique_ptr<const QString, void (*)(const QString*)> writableAgain(
            fault == "read-only" ? &app : nullptr, [](const QString* folder) { setImmutable(*folder, false); });

        const CheckResult result = runCheck(config());
        QCOMPARE(result.outcome, CheckOutcome::Failed);
        QCOMPARE(ui_->errors.size(), 1);
        // Only the redirect rows contain %1, which becomes this server's address without a
        // trailing slash. The other texts skip arg(), which needs a placeholder to fill.
        const QString said =
            expected.contains("%1") ? expected.arg(server_->url("").toString(QUrl::StripTrailingSlash)) : expected;
        QVERIFY2(ui_->errors[0].contains(said), qPrintable(ui_->errors[0] + "\nexpected: " + said));
        expectExecutableUntouched();
    }

    void declinedOfferSendsNothingMore()
    {
        serveNewerSignedBuild();
        ui_->answers = {false};
        const CheckResult result = runCheck(config());
        QCOMPARE(result.outcome, CheckOutcome::Declined);
        QCOMPARE(ui_->questions, QStringList{kOffer});
        QCOMPARE(ui_->errors, QStringList());
        QCOMPARE(ui_->progressShown, 0);
        // Without consent neither the signature nor the build is fetched.
        QCOMPARE(server_->requestLines(), QList<QByteArray>{"HEAD " + kExePath});
        expectExecutableUntouched();

        // The refusal is remembered until the server has another build.
        expectNoOfferOnTheNextCheck();
        // The bytes are the same, but the date is one day later than the one that was refused, and
        // that is enough for a new offer. The list then holds two offers and not three, because
        // the check in between asked nothing.
        serveSigned(newBuild_, "Sun, 02 Jun 2024 08:30:00 GMT");
        ui_->answers = {false};
        QCOMPARE(runCheck(config()).outcome, CheckOutcome::Declined);
        QCOMPARE(ui_->questions, (QStringList{kOffer, kOffer}));
    }

    void wrongSignatureLength_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<bool>("announced");
        // The lengths lie one below and one above the required 64, followed by much larger ones.
        // Unannounced lengths have to be found out while reading, announced ones are known from
        // the header.
        QTest::newRow("63 announced") << 63 << true;
        QTest::newRow("65 announced") << 65 << true;
        QTest::newRow("65 unannounced") << 65 << false;
        QTest::newRow("100000 announced") << 100000 << true;
        QTest::newRow("1 MB unannounced") << (1 << 20) << false; // read only as far as the 65th byte
    }
    void wrongSignatureLength()
    {
        QFETCH(int, bytes);
        QFETCH(bool, announced);
        serveNewerSignedBuild();
        server_->setRoute(kSignaturePath, {200, QByteArray(bytes, 's'), {}, announced, -1});
        ui_->answers = {true};
        const CheckResult result = runCheck(config());
        QCOMPARE(result.outcome, CheckOutcome::Failed);
        // An announced length appears in the message as a number, for example "was 63". Without
        // one, reading stops early and the full length is unknown, so the message names the
        // address and says "is longer".
        const QString length = announced ? QStringLiteral("was %1").arg(bytes)
                                         : server_->url(kSignaturePath).toString() + QStringLiteral(" is longer");
        QCOMPARE(ui_->errors,
                 QStringList{"Upgrade error: ed25519 signature must be 64 bytes long and " + length + "\n"});
        // The executable itself is never asked for.
        QCOMPARE(server_->requestLines(), (QList<QByteArray>{"HEAD " + kExePath, "GET " + kSignaturePath}));
        expectExecutableUntouched();
    }

    void badSignatureLeavesExecutableUnchanged()
    {
        serveNewerSignedBuild();
        // A genuine signature with the right key and length, but made over other bytes. The check
        // can therefore fail only because the signature does not belong to the served build.
        server_->setRoute(kSignaturePath, {200, sign(newBuild_ + "tampered"), {}, true, -1});
        ui_->answers = {true, true};
        const CheckResult result = runCheck(config());
        QCOMPARE(result.outcome, CheckOutcome::Failed);
        QCOMPARE(ui_->errors, QStringList{"Upgrade error: invalid ed25519 signature\n"});
        // The second "yes" is never used: a refused build must not lead to the restart question.
        QCOMPARE(ui_->questions, QStringList{kOffer});
        expectExecutableUntouched();
    }

    void brokenDownloadLeavesExecutableUnchanged_data()
    {
        QTest::addColumn<qint64>("announcedLength");
        QTest::addColumn<bool>("announce");
        QTest::addColumn<qint64>("maxBytes");
        QTest::addColumn<QString>("expected");
        // The first row promises more bytes than are sent, so the connection closes too soon. The
        // other two use a limit of 100 bytes, once with the size known from the header and once
        // with it found only by counting what arrives.
        QTest::newRow("ends early") << qint64(10000000) << true << kMaxExecutableBytes << "the download ended after";
        QTest::newRow("announced too large") << qint64(-1) << true << qint64(100) << "larger than 100 bytes";
        QTest::newRow("grows too large") << qint64(-1) << false << qint64(100) << "larger than 100 bytes";
    }
    void brokenDownloadLeavesExecutableUnchanged()
    {
        QFETCH(qint64, announcedLength);
        QFETCH(bool, announce);
        QFETCH(qint64, maxBytes);
        QFETCH(QString, expected);
        serveNewerSignedBuild();
        server_->setRoute(kExePath, {200, newBuild_, {{"Last-Modified", kNewerHttp}}, announce, announcedLength});
        ui_->answers = {true, true};
        UpdaterConfig c = config();
        c.maxExecutableBytes = maxBytes;
        const CheckResult result = runCheck(c);
        QCOMPARE(result.outcome, CheckOutcome::Failed);
        QCOMPARE(ui_->errors.size(), 1);
        QVERIFY2(ui_->errors[0].startsWith("Upgrade error: ") && ui_->errors[0].contains(expected),
                 qPrintable(ui_->errors[0]));
        // The progress dialog has to be hidden once for the one time it was shown, also when the
        // download fails.
        QCOMPARE(ui_->progressShown, 1);
        QCOMPARE(ui_->progressHidden, 1);
        expectExecutableUntouched();
    }

    void silentServerTimesOut_data()
    {
        QTest::addColumn<bool>("duringDownload");
        QTest::newRow("no answer to HEAD") << false;
        QTest::newRow("download stalls halfway") << true;
    }
    void silentServerTimesOut()
    {
        QFETCH(bool, duringDownload);
        serveNewerSignedBuild();
        // stallAfter applies to the HEAD request too, and leaves its connection open, but that
        // answer is complete with its headers. So the check gets past the offer and the signature,
        // and runs into the silence only in the download.
        if (duringDownload)
            server_->setRoute(kExePath,
                              {200, newBuild_, {{"Last-Modified", kNewerHttp}}, true, -1, newBuild_.size() / 2});
        else
            server_->setRoute(kExePath, {200, {}, {}, true, -1, -1, true});
        ui_->answers = {true, true};
        UpdaterConfig c = config();
        // 300 milliseconds keep the test short and appear in the message as "0.3 s". The limit is
        // on silence, not on the length of the whole check.
        c.inactivityTimeout = std::chrono::milliseconds(300);
        const CheckResult result = runCheck(c);
        QCOMPARE(result.outcome, CheckOutcome::Failed);
        QCOMPARE(ui_->errors.size(), 1);
        QVERIFY2(ui_->errors[0].startsWith("Upgrade error: ") &&
                     ui_->errors[0].contains("no data from the server for 0.3 s"),
                 qPrintable(ui_->errors[0]));
        // The two counts are compared with each other and not with a number, since the row without
        // an answer to HEAD fails before any download.
        QCOMPARE(ui_->progressHidden, ui_->progressShown);
        expectExecutableUntouched();
    }

    // The download is written beside the executable as it arrives; Cancel
    // ends the check and leaves nothing behind.
    void cancelDuringDownloadInstallsNothing()
    {
        serveNewerSignedBuild();
        const qsizetype half = newBuild_.size() / 2;
        // The server sends exactly half and then keeps the connection open, so the download can
        // neither finish nor fail while the test prepares to cancel.
        server_->setRoute(kExePath, {200, newBuild_, {{"Last-Modified", kNewerHttp}}, true, -1, half});
        ui_->answers = {true, true};
        Updater updater(config(), ScriptedUi::seam(ui_));
        QSignalSpy finished(&updater, &Updater::finished);
        updater.start();
        const QString staged = QFileInfo(exe_).path() + "/.tracelume.new";
        // Once the staged file has this size, the check is certainly in the middle of the
        // download. Polling also runs the event loop, which the server needs in order to send
        // anything.
        QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(staged).size(), qint64(half), kWaitMs);
        QCOMPARE(readFile(staged), newBuild_.left(half));
        QVERIFY(ui_->cancelButton());
        ui_->cancelButton()(); // as the dialog does, on this thread
        QVERIFY(finished.wait(kWaitMs));
        QCOMPARE(updater.result().outcome, CheckOutcome::Cancelled);
        QCOMPARE(ui_->errors, QStringList());
        // Cancelling is no error: nothing is shown to the user, but the progress dialog still has
        // to go.
        QCOMPARE(ui_->progressHidden, 1);
        expectExecutableUntouched();
    }

    // Validly signed, and still nothing to install.
    void signedDownloadThatIsNoBuildIsRefused_data()
    {
        QTest::addColumn<QByteArray>("build");
        QTest::addColumn<QString>("expected");
        QByteArray otherMachine = newBuild_;
        otherMachine[18] = char(otherMachine[18] + 1); // e_machine, low byte
        // The replacement has the same length, so the program keeps its size and layout and only
        // the marker can no longer be found.
        QByteArray unmarked = newBuild_;
        unmarked.replace("TRACELUME-VERSION:", "TRACELUME-VERSIOX:");
        QTest::newRow("empty") << QByteArray() << "the download has only 0 bytes";
        // Padded to the smallest accepted size, so it is refused for its form; the empty row above
        // is the one refused for its size.
        QTest::newRow("script") << QByteArray("#!/bin/sh\n").leftJustified(kMinExecutableBytes, '#')
                                << "the download is not an executable program for this system";
        QTest::newRow("other machine") << otherMachine << "the download is a program for another system";
        QTest::newRow("no version") << unmarked << "the download carries no version";
    }
    void signedDownloadThatIsNoBuildIsRefused()
    {
        QFETCH(QByteArray, build);
        QFETCH(QString, expected);
        serveSigned(build);
        ui_->answers = {true, true};
        const CheckResult result = runCheck(config());
        QCOMPARE(result.outcome, CheckOutcome::Failed);
        QCOMPARE(ui_->errors.size(), 1);
        QVERIFY2(ui_->errors[0].startsWith("Upgrade error: " + expected), qPrintable(ui_->errors[0]));
        // The offer is made because the refusal comes only after the download; the question about
        // restarting is never reached.
        QCOMPARE(ui_->questions, QStringList{kOffer});
        expectExecutableUntouched();
    }

    // The server's date only starts the check; the version in the file decides.
    void onlyANewerVersionIsInstalled_data()
    {
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<QByteArray>("lastModified");
        QTest::newRow("same build, far-future date") << QByteArray("1.4.2") << kFarFutureHttp;
        QTest::newRow("same build, trailing zero") << QByteArray("1.4.2.0") << kNewerHttp;
        QTest::newRow("older build") << QByteArray("1.4.1") << kNewerHttp;
        QTest::newRow("older by string order too") << QByteArray("0.9") << kNewerHttp;
    }
    void onlyANewerVersionIsInstalled()
    {
        QFETCH(QByteArray, version);
        QFETCH(QByteArray, lastModified);
        // The build is properly signed and comes with a newer date, so only the version in it can
        // keep it from being installed.
        serveSigned(buildWithVersion(version), lastModified);
        ui_->answers = {true, true};
        const CheckResult result = runCheck(config());
        QCOMPARE(result.outcome, CheckOutcome::NotNewer);
        QCOMPARE(ui_->errors, QStringList());
        // The date leads to an offer, the user accepts, and the version is known only after the
        // download. The second answer is left over because no restart is offered.
        QCOMPARE(ui_->questions, QStringList{kOffer});
        QCOMPARE(ui_->progressHidden, 1);
        expectExecutableUntouched();
        // The user is told, and the same build is not offered at the next start.
        QCOMPARE(ui_->notices.size(), 1);
        QVERIFY2(ui_->notices[0].startsWith("The update is version ") &&
                     ui_->notices[0].contains(", which is not newer than this version 1.4.2. Nothing was installed"),
                 qPrintable(ui_->notices[0]));
        expectNoOfferOnTheNextCheck();
        // Still one notice after the second check: the user is not told again about a build
        // already turned down.
        QCOMPARE(ui_->notices.size(), 1);
    }

    // The installed file takes the server's date, but never one in the future;
    // the same build is not offered again all the same.
    void installedBuildIsNotOfferedAgain()
    {
        // The installed file cannot take this date, so its time stays earlier than the server's.
        // Going by the file time alone, the same build would look newer at every start; what the
        // first check wrote to the settings has to prevent that.
        serveSigned(newBuild_, kFarFutureHttp);
        ui_->answers = {true, false};
        QCOMPARE(runCheck(config()).outcome, CheckOutcome::RestartDeclined);
        QCOMPARE(readFile(exe_), newBuild_);
        QVERIFY(QFileInfo(exe_).fileTime(QFileDevice::FileModificationTime) <= QDateTime::currentDateTimeUtc());
        expectNoOfferOnTheNextCheck();
        QCOMPARE(ui_->questions, (QStringList{kOffer, kRestart}));
    }

    // A file time in the future, left by an older build, is no hint: a later
    // build on the server is offered and installed.
    void futureFileTimeDoesNotHideLaterBuilds()
    {
        // Compared directly, the file's year 2100 would make a build of June 2024 look older, and
        // no update would be offered until then.
        setExecutableTime(kFarFuture);
        serveNewerSignedBuild();
        ui_->answers = {true, false};
        QCOMPARE(runCheck(config()).outcome, CheckOutcome::RestartDeclined);
        QCOMPARE(readFile(exe_), newBuild_);
        QCOMPARE(QFileInfo(exe_).fileTime(QFileDevice::FileModificationTime), kNewerTime);
        // The last request is the GET for the build. value() gives an empty array for a header
        // that was not sent, so this shows that the future time is not passed on to the server.
        QCOMPARE(server_->requests().last().headers.value("if-modified-since"), QByteArray());
    }

    void acceptedUpdateReplacesExecutable_data()
    {
        QTest::addColumn<bool>("announce");
        QTest::newRow("length announced") << true;
        QTest::newRow("no length") << false;
    }
    void acceptedUpdateReplacesExecutable()
    {
        QFETCH(bool, announce);
        serveNewerSignedBuild();
        // Replaces only the executable's route, to vary whether its length is announced; the
        // signature set just before still fits, as the bytes are the same.
        server_->setRoute(kExePath, {200, newBuild_, {{"Last-Modified", kNewerHttp}}, announce, -1});
        // "Yes" to the update and "no" to the restart, so the new build is in place while the old
        // process goes on and quitApplication is not called.
        ui_->answers = {true, false};
        const CheckResult result = runCheck(config());
        QCOMPARE(result.outcome, CheckOutcome::RestartDeclined);
        QCOMPARE(ui_->errors, QStringList());
        QCOMPARE(ui_->questions, (QStringList{kOffer, kRestart}));
        QCOMPARE(ui_->quitCalls, 0);

        QCOMPARE(readFile(exe_), newBuild_);
        QCOMPARE(std::filesystem::status(exe_.toStdString()).permissions(), std::filesystem::perms(0755));
        QCOMPARE(QFileInfo(exe_).fileTime(QFileDevice::FileModificationTime), kNewerTime);
        QCOMPARE(dirEntries(QFileInfo(exe_).path()), QStringList{"tracelume"});

        // The order matters: the signature is fetched before the build, so a malformed one can end
        // the check without a large download.
        QCOMPARE(distinctRequestLines(),
                 (QList<QByteArray>{"HEAD " + kExePath, "GET " + kSignaturePath, "GET " + kExePath}));
        // The GET carries the old executable's own time, because the file is replaced only after
        // this request.
        QCOMPARE(server_->requests().last().headers.value("if-modified-since"), kExeTimeHttp);

        QCOMPARE(ui_->progressShown, 1);
        QCOMPARE(ui_->progressHidden, 1);
        QVERIFY(!ui_->progress.isEmpty());
        // A fraction when the length is announced, else the busy bar (-1).
        QCOMPARE(ui_->progress.first(), (QPair<qint64, qint64>(0, announce ? newBuild_.size() : -1)));
        // The last report has the received size as its total in both rows, so a busy bar without a
        // known length also ends as complete.
        QCOMPARE(ui_->progress.last(), (QPair<qint64, qint64>(newBuild_.size(), newBuild_.size())));
    }

    void restartStartsNewBuildWithSameArguments()
    {
        serveNewerSignedBuild();
        ui_->answers = {true, true};
        const CheckResult result = runCheck(config());
        QCOMPARE(result.outcome, CheckOutcome::Restarted);
        QCOMPARE(ui_->errors, QStringList());
        // The new build runs as a process of its own, so its record can appear after the check has
        // already finished.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record_), kWaitMs);
        // The record holds each argument in brackets on its own line, so "[two words]" shows that
        // the space did not split it and "[]" that the empty one was not dropped. The working
        // folder and the environment have to be those of this process.
        const QByteArray expected =
            "[--alpha]\n[two words]\n[]\ncwd=" + QDir::currentPath().toLocal8Bit() + "\nmark=inherited\n";
        QCOMPARE(readFile(record_), expected);
        QCOMPARE(ui_->quitCalls, 1);
    }

    void restartThatCannotStartShowsErrorAndKeepsRunning()
    {
        serveNewerSignedBuild();
        ui_->answers = {true, true};
        UpdaterConfig c = config();
        // Takes the place of really starting a process. The returned text is the error, and a
        // different one is returned when the arguments are wrong, so the comparison below covers
        // the arguments as well.
        c.startProcess = [](const RestartCommand& command) {
            return std::optional<QString>(command.arguments == QStringList{"--alpha", "two words", ""}
                                              ? "cannot start: no luck"
                                              : "wrong arguments");
        };
        const CheckResult result = runCheck(c);
        QCOMPARE(result.outcome, CheckOutcome::Failed);
        // This message is shown as it is, without the "Upgrade error: " of failures before the
        // installation.
        QCOMPARE(ui_->errors, QStringList{"cannot start: no luck"});
        QCOMPARE(ui_->quitCalls, 0);
        // The update itself is complete by now; a failed restart does not bring the old build
        // back.
        QCOMPARE(readFile(exe_), newBuild_);
    }

    void cancelAnswersOpenQuestionAndEndsCheck()
    {
        serveNewerSignedBuild();
        ui_->holdQuestions = true;
        Updater updater(config(), ScriptedUi::seam(ui_));
        QSignalSpy finished(&updater, &Updater::finished);
        updater.start();
        // Waits until the question is really open, so that cancel() meets a check waiting for an
        // answer and not one still talking to the server.
        QTRY_COMPARE_WITH_TIMEOUT(ui_->questionCount(), 1, kWaitMs);
        // No answer was ever put into the kept handoff, so only this call can release the waiting
        // check. The wait below counts only a signal that arrives after it begins, which means the
        // end has to come through the event loop.
        updater.cancel();
        QVERIFY(finished.wait(kWaitMs));
        QCOMPARE(updater.result().outcome, CheckOutcome::Cancelled);
        QCOMPARE(ui_->errors, QStringList());
        QCOMPARE(server_->requestLines(), QList<QByteArray>{"HEAD " + kExePath});
        expectExecutableUntouched();
    }

    void validateRefusesUnsafeOrIncompleteConfiguration_data()
    {
        // An empty expected text means that the configuration is accepted; otherwise the text has
        // to occur in the error.
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowLoopbackHttp");
        QTest::addColumn<bool>("zeroKey");
        QTest::addColumn<QString>("expected");
        QTest::newRow("https") << "https://updates.example.org/t" << false << false << "";
        QTest::newRow("loopback http allowed") << "http://127.0.0.1:8080/t" << true << false << "";
        QTest::newRow("plain http") << "http://updates.example.org/t" << false << false << "must use https";
        QTest::newRow("loopback http not allowed") << "http://127.0.0.1:8080/t" << false << false << "must use https";
        // Allowing plain HTTP for loopback does not open it for other hosts.
        QTest::newRow("other http even with seam") << "http://example.org/t" << true << false << "must use https";
        QTest::newRow("file") << "file:///tmp/t" << true << false << "invalid update address";
        QTest::newRow("zero key") << "https://updates.example.org/t" << false << true << "all zeros";
    }
    void validateRefusesUnsafeOrIncompleteConfiguration()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowLoopbackHttp);
        QFETCH(bool, zeroKey);
        QFETCH(QString, expected);
        // Starts from a configuration that works in the other tests and changes only what the row
        // names, so an error can be put down to that change.
        UpdaterConfig c = config();
        c.updateUrl = QUrl(url);
        c.allowLoopbackHttp = allowLoopbackHttp;
        if (zeroKey)
            c.publicKey = QByteArray(32, '\0');
        const std::optional<QString> error = Updater::validate(c);
        if (expected.isEmpty())
            QVERIFY2(!error, qPrintable(error.value_or("")));
        else
            QVERIFY2(error && error->contains(expected), qPrintable(error.value_or("nullopt")));
    }

    void disabledBuildStartsNothing()
    {
        // The test makes sense only for a build with updates switched off; an enabled one could
        // start a real check here.
        if (updaterEnabled())
            QSKIP("this build has UpdaterEnabled set to \"true\"");
        QWidget window;
        CheckForUpdate(qApp, &window);
        QVERIFY(qApp->findChildren<Updater*>().isEmpty());
    }

    // The real dialogs, driven on the user-interface thread.
    void qtQuestionHandsAnswerBack_data()
    {
        QTest::addColumn<bool>("clickYes");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }
    void qtQuestionHandsAnswerBack()
    {
        QFETCH(bool, clickYes);
        QWidget window;
        window.show();
        const UpdateUi ui = qtUpdateUi(qApp, &window);
        auto answer = std::make_shared<AnswerHandoff>();
        ui.ask(kQuestionTitle, kOfferMessage, answer);
        QMessageBox* box = nullptr;
        // The dialog need not exist when ask() returns, so the test polls for it, which also runs
        // the event loop that creates it. It has to be a child of the given window to be found.
        QTRY_VERIFY_WITH_TIMEOUT((box = window.findChild<QMessageBox*>()) != nullptr, kWaitMs);
        QCOMPARE(box->windowTitle(), QString("Application Update"));
        QCOMPARE(box->text(), QString("New version found\n\nDo you wish to update?\n"));
        // Nothing may be handed over while the dialog is open; the check would take that for the
        // user's answer.
        QVERIFY(!answer->tryTake().has_value());
        box->button(clickYes ? QMessageBox::Yes : QMessageBox::No)->click();
        // Read straight after the click, without running the event loop again: the button itself
        // has to deliver the answer.
        QCOMPARE(answer->tryTake(), std::optional<bool>(clickYes));
    }

    void qtProgressAndErrorDialogs()
    {
        QWidget window;
        window.show();
        const UpdateUi ui = qtUpdateUi(qApp, &window);
        ui.showProgress([] {});
        QProgressDialog* progress = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((progress = window.findChild<QProgressDialog*>()) != nullptr, kWaitMs);
        QCOMPARE(progress->windowTitle(), QString("Application update"));
        QCOMPARE(progress->labelText(), QString("Downloading update"));
        QVERIFY(progress->isVisible());
        QCOMPARE(progress->maximum(), 0); // animated until a length is known

        // With a known total the bar takes the byte counts as they are, so 250 of 1000 gives value
        // 250 and maximum 1000.
        ui.setProgress(250, 1000);
        QTRY_COMPARE_WITH_TIMEOUT(progress->value(), 250, kWaitMs);
        QCOMPARE(progress->maximum(), 1000);
        // A total of -1 means that the length is unknown and turns the bar back into the animated
        // one, even after a real total was shown.
        ui.setProgress(300, -1);
        QTRY_COMPARE_WITH_TIMEOUT(progress->maximum(), 0, kWaitMs);

        ui.hideProgress();
        // The dialog has to be destroyed, not just hidden, so progress must not be used after this
        // line.
        QTRY_VERIFY_WITH_TIMEOUT(window.findChild<QProgressDialog*>() == nullptr, kWaitMs);

        ui.showError("Upgrade error: invalid ed25519 signature\n");
        QMessageBox* box = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((box = window.findChild<QMessageBox*>()) != nullptr, kWaitMs);
        QCOMPARE(box->icon(), QMessageBox::Critical);
        QCOMPARE(box->text(), QString("Upgrade error: invalid ed25519 signature\n"));
        // Closed, and waited for until it is gone, so that the next search for a message box
        // cannot find this one again.
        box->close();
        QTRY_VERIFY_WITH_TIMEOUT(window.findChild<QMessageBox*>() == nullptr, kWaitMs);

        ui.showNotice("The update is version 1.4.2, which is not newer than this version 1.4.2.\n");
        QTRY_VERIFY_WITH_TIMEOUT((box = window.findChild<QMessageBox*>()) != nullptr, kWaitMs);
        QCOMPARE(box->icon(), QMessageBox::Information);
        QCOMPARE(box->windowTitle(), QString("Application Update"));
    }

    void qtProgressCancelButtonCancels()
    {
        QWidget window;
        window.show();
        const UpdateUi ui = qtUpdateUi(qApp, &window);
        int cancelled = 0;
        ui.showProgress([&cancelled] { ++cancelled; });
        QProgressDialog* progress = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((progress = window.findChild<QProgressDialog*>()) != nullptr, kWaitMs);
        const QList<QAbstractButton*> buttons = progress->findChildren<QAbstractButton*>();
        // With exactly one button there is no doubt that buttons[0] is the one to click.
        QCOMPARE(buttons.size(), 1);
        QCOMPARE(buttons[0]->text(), QString("Cancel"));
        buttons[0]->click();
        // The callback has run by the time click() returns, on this thread, and only once.
        QCOMPARE(cancelled, 1);
        // The dialog disappears at once, without waiting for the check to react. The
        // hideProgress() that follows has to cope with a dialog already hidden, and removes it.
        QVERIFY(!progress->isVisible());
        ui.hideProgress(); // what the check does next
        QTRY_VERIFY_WITH_TIMEOUT(window.findChild<QProgressDialog*>() == nullptr, kWaitMs);
    }
};

// Creates the application object behind qApp, which the dialogs need, and runs the private slots
// as tests.
QTEST_MAIN(UpdaterTest)
#include "updaterTest.moc"
