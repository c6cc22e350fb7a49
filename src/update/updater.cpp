/*
 * Runs an update check on a worker thread: start() launches run(), which asks the server for the
 * build's date, puts the offer to the user, downloads signature and executable, verifies them,
 * swaps the file and may restart the program. Requests go through fetch(), which turns Qt's
 * asynchronous replies into a blocking call, and questions through ask(), which waits for an
 * answer or a cancel. The atomic cancelled_ flag is read between steps, while the mutex guards the
 * open question and the result. The settings carry the last offer dealt with over to the next
 * check.
 */
#include "update/updater.h"

#include "log/log.h"
#include "update/executableFormat.h"
#include "update/signature.h"
#include "update/swapExecutable.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QProcess>
#include <QSettings>
#include <QThread>
#include <QTimeZone>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <optional>

namespace update {
namespace {

QString httpDate(const QDateTime& time)
{
    // The C locale keeps day and month names in English. "GMT" is literal text and converts
    // nothing, hence toUTC(): 14:00 at UTC+2 is written as 12:00:00 GMT.
    return QLocale::c().toString(time.toUTC(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"));
}

bool isLoopbackHttp(const QUrl& url)
{
    // Only this literal address matches; the name "localhost" does not.
    return url.scheme() == QLatin1String("http") && url.host() == QLatin1String("127.0.0.1");
}

// Our own bound; a server needs one or two.
constexpr int kMaxRedirects = 5;

// A redirect stays on the update server: the same host and port, over https
// (or over http on the loopback address, where tests allow it).
bool isAllowedRedirect(const QUrl& address, const QUrl& target, bool allowLoopbackHttp)
{
    const bool https = target.scheme() == QLatin1String("https");
    if (!https && !(allowLoopbackHttp && isLoopbackHttp(target)))
        return false;
    // A missing port counts as the scheme's default, so an https address without a port equals one
    // with port 443.
    const auto port = [](const QUrl& url) { return url.port(url.scheme() == QLatin1String("https") ? 443 : 80); };
    return target.host().compare(address.host(), Qt::CaseInsensitive) == 0 && port(target) == port(address);
}

std::unique_ptr<QSettings> openSettings(const QString& path)
{
    // Handed out by pointer because a QSettings, being a QObject, can be neither copied nor moved.
    return path.isEmpty() ? std::make_unique<QSettings>() : std::make_unique<QSettings>(path, QSettings::IniFormat);
}

// Remembers an offer dealt with; the next check does not offer a build of the same date again.
void rememberOffer(const QString& settingsPath, const QDateTime& date, const QString& version, const char* outcome)
{
    const auto settings = openSettings(settingsPath);
    settings->setValue(QLatin1String(kOfferDateKey), date.toUTC());
    settings->setValue(QLatin1String(kOfferVersionKey), version);
    settings->setValue(QLatin1String(kOfferOutcomeKey), QLatin1String(outcome));
    // Writes now, so that status() can report a failed write; otherwise it would pass unnoticed
    // when the object is destroyed.
    settings->sync();
    if (settings->status() != QSettings::NoError)
        logging::logLine(
            QStringLiteral("Update check: cannot remember the offer in %1").arg(settings->fileName()).toStdString());
}

bool wasOffered(const QString& settingsPath, const QDateTime& date)
{
    const QVariant remembered = openSettings(settingsPath)->value(QLatin1String(kOfferDateKey));
    // Tests for equality, not order: a build with another date, even an earlier one, does not
    // count as offered.
    return remembered.isValid() && remembered.toDateTime() == date;
}

bool isRedirectStatus(int status)
{
    // 304 is a 3xx status too but no redirect, so the range is not accepted as a whole.
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

QString refusedRedirect(const QUrl& url, const QString& target)
{
    return QStringLiteral("%1: the server redirects to %2; only the same host over https is followed")
        .arg(url.toString(), target);
}

} // namespace

std::optional<QString> startDetached(const RestartCommand& command)
{
    // The detached child does not depend on this object, so it runs on after `process` is
    // destroyed here.
    QProcess process;
    process.setProgram(command.program);
    process.setArguments(command.arguments);
    process.setWorkingDirectory(command.workingDirectory);
    process.setProcessEnvironment(command.environment);
    // Without redirection a detached process inherits our standard streams.
    if (!process.startDetached())
        return QStringLiteral("cannot start %1: %2").arg(command.program, process.errorString());
    return std::nullopt;
}

QStringList originalArguments()
{
    QFile cmdline(QStringLiteral("/proc/self/cmdline"));
    if (cmdline.open(QIODevice::ReadOnly)) {
        const QByteArray all = cmdline.readAll();
        QStringList args;
        // An empty argument survives: "app\0\0" splits into "app" and two empty pieces, and only
        // the last piece is dropped as the tail. Removing "app" then leaves one empty argument.
        for (const QByteArray& arg : all.split('\0'))
            args.append(QFile::decodeName(arg));
        if (!all.isEmpty() && all.endsWith('\0'))
            args.removeLast(); // every argument ends in a NUL, so split leaves one empty tail
        if (!args.isEmpty()) {
            args.removeFirst();
            return args;
        }
    }
    // The fallback where the file cannot be opened, as on systems without /proc. This list may
    // lack options that Qt took for itself.
    return QCoreApplication::arguments().mid(1);
}

struct Updater::Fetch {
    int status = 0;
    qint64 received = 0; // bytes of the body handed to the sink, or one more when over the limit
    std::optional<qint64> announcedLength;
    // Kept beside the parsed date so that run() can tell a missing header from one that does not
    // parse, and can quote the latter.
    QByteArray lastModifiedText;
    QDateTime lastModified;
    bool overLimit = false;       // announced or received more than the limit; aborted
    std::optional<QString> error; // network, HTTP or sink failure, refused redirect, time-out
};

// Reports the first check that fails. The constructor does not repeat these checks, so call this
// before making an Updater.
std::optional<QString> Updater::validate(const UpdaterConfig& config)
{
    const QUrl& url = config.updateUrl;
    if (!url.isValid() || url.host().isEmpty())
        return QStringLiteral("invalid update address \"%1\"").arg(url.toString());
    if (url.scheme() != QLatin1String("https") && !(config.allowLoopbackHttp && isLoopbackHttp(url)))
        return QStringLiteral("the update address must use https: %1").arg(url.toString());
    if (config.publicKey.size() != kPublicKeyBytes)
        return QStringLiteral("the update public key must be %1 bytes long").arg(kPublicKeyBytes);
    if (config.publicKey.count('\0') == kPublicKeyBytes)
        return QStringLiteral("no update public key is built in (all zeros)");
    if (config.executablePath.isEmpty() || !QFileInfo(config.executablePath).isFile())
        return QStringLiteral("cannot find the running executable \"%1\"").arg(config.executablePath);
    // A null version sorts below real ones, so an older build would pass as newer.
    if (config.currentVersion.isNull())
        return QStringLiteral("this build carries no version");
    // Calling an empty std::function throws, which for startProcess would happen only after the
    // new file is in place.
    if (config.maxExecutableBytes <= 0 || config.inactivityTimeout.count() <= 0 || !config.startProcess)
        return QStringLiteral("incomplete update configuration");
    return std::nullopt;
}

Updater::Updater(UpdaterConfig config, UpdateUi ui, QObject* parent)
    : QObject(parent), config_(std::move(config)), ui_(std::move(ui))
{
    // QPointer makes a late press of Cancel do nothing once the updater is gone. The test and the
    // call belong together only on the owner's thread: elsewhere the updater could be destroyed
    // between the two.
    cancelFromUi_ = [self = QPointer<Updater>(this)] {
        if (self)
            self->cancel();
    };
    Q_ASSERT(ui_.ask && ui_.showProgress && ui_.setProgress && ui_.hideProgress && ui_.showError && ui_.showNotice &&
             ui_.quitApplication);
}

Updater::~Updater()
{
    // The worker uses this object's members until run() returns, so the thread has to end before
    // they are destroyed. Cancelling first keeps the wait from lasting until the user answers or a
    // download completes.
    cancel();
    if (thread_)
        thread_->wait();
}

void Updater::start()
{
    // thread_ stays set after the check has ended, so one Updater makes one check and a second
    // start() does nothing.
    if (thread_)
        return;
    thread_.reset(QThread::create([this] {
        const CheckResult outcome = run();
        // Stored before the thread emits finished, so a slot on that signal can already read it
        // through result().
        std::lock_guard lock(mutex_);
        result_ = outcome;
    }));
    connect(thread_.get(), &QThread::finished, this, &Updater::finished);
    thread_->start();
}

void Updater::cancel()
{
    // The flag is set before the open question is looked up, while ask() publishes its question
    // before it reads the flag. However the two threads interleave, at least one of them closes
    // the question, and the worker is not left waiting for an answer.
    cancelled_ = true;
    emit cancelRequested();
    // The copy keeps the question alive if ask() drops openQuestion_ in the meantime, and lets
    // close() run without holding mutex_.
    std::shared_ptr<AnswerHandoff> question;
    {
        std::lock_guard lock(mutex_);
        question = openQuestion_;
    }
    if (question)
        question->close();
}

bool Updater::wait(int msecs)
{
    // Before start() there is nothing to wait for, so the answer is true.
    return !thread_ || thread_->wait(QDeadlineTimer(msecs));
}

CheckResult Updater::result() const
{
    std::lock_guard lock(mutex_);
    return result_;
}

bool Updater::ask(const char* message)
{
    auto answer = std::make_shared<AnswerHandoff>();
    {
        std::lock_guard lock(mutex_);
        // Must be visible to cancel() before cancelled_ is read below.
        openQuestion_ = answer;
    }
    if (cancelled_)
        answer->close();
    else
        ui_.ask(QString::fromLatin1(kQuestionTitle), QString::fromLatin1(message), answer);
    const bool yes = answer->take();
    std::lock_guard lock(mutex_);
    openQuestion_.reset();
    // A yes that crosses with a cancel counts as no. Callers read cancelled_ to tell the user's
    // own no from a cancelled question.
    return yes && !cancelled_;
}

CheckResult Updater::fail(const QString& error)
{
    // Aborting a request leaves a network error behind. After a cancel that is expected, so no
    // dialog is shown and the outcome is Cancelled.
    if (cancelled_)
        return {CheckOutcome::Cancelled, std::nullopt};
    ui_.showError(QStringLiteral("Upgrade error: %1\n").arg(error));
    return {CheckOutcome::Failed, error};
}

// NOLINTNEXTLINE(readability-function-cognitive-complexity): older than the limit, not split yet
Updater::Fetch Updater::fetch(QNetworkAccessManager& network, const QByteArray& verb, const QUrl& url,
                              const QByteArray& ifModifiedSince, qint64 limit, const Sink& sink, bool showProgress)
{
    QNetworkRequest request(url);
    // The length checks below are about the bytes of the file, not of a
    // compressed transfer.
    request.setRawHeader("Accept-Encoding", "identity");
    if (!ifModifiedSince.isEmpty())
        request.setRawHeader("If-Modified-Since", ifModifiedSince);
    // Qt holds a redirect back until redirectAllowed() is emitted, which lets the handler below
    // test the target before it is contacted.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);

    Fetch out;
    const bool head = verb == "HEAD";
    QNetworkReply* reply = head ? network.head(request) : network.get(request);
    // The nested loop holds this call until the reply has finished. The handlers below run on this
    // same thread in the meantime, so they fill `out` without a lock.
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // cancel() may be called from another thread. The reply lives on the worker, so Qt then queues
    // the abort and this loop carries it out there.
    connect(this, &Updater::cancelRequested, reply, &QNetworkReply::abort);
    const auto failWith = [&](const QString& error) {
        // Keeps the first cause: abort() ends the reply with an error of its own, and later
        // failures would hide what started it.
        if (!out.error)
            out.error = error;
        reply->abort();
    };

    // Any sign of life from the server restarts the clock.
    QTimer idle;
    // Starting a running timer begins its interval anew, so the bound is on silence and not on the
    // whole transfer. With 60000 ms, a download of ten minutes goes through as long as its pieces
    // arrive less than a minute apart.
    idle.setSingleShot(true);
    idle.setInterval(config_.inactivityTimeout);
    connect(&idle, &QTimer::timeout, reply, [&] {
        failWith(
            QStringLiteral("%1: no data from the server for %2 s")
                .arg(url.toString(), QString::number(static_cast<double>(config_.inactivityTimeout.count()) / 1000.0)));
    });
    connect(reply, &QNetworkReply::metaDataChanged, &idle, qOverload<>(&QTimer::start));
    connect(reply, &QNetworkReply::readyRead, &idle, qOverload<>(&QTimer::start));
    connect(reply, &QNetworkReply::redirected, &idle, qOverload<>(&QTimer::start));

    bool redirectFollowed = false;
    connect(reply, &QNetworkReply::redirected, reply, [&](const QUrl& target) {
        // The target is compared with the configured address, not with the previous hop, so a
        // chain of redirects cannot drift to another host step by step.
        if (isAllowedRedirect(config_.updateUrl, target, config_.allowLoopbackHttp)) {
            redirectFollowed = true;
            emit reply->redirectAllowed();
        } else {
            failWith(refusedRedirect(url, target.toString()));
        }
    });
    connect(reply, &QNetworkReply::metaDataChanged, reply, [&] {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        // An answer to HEAD may announce a length although no body follows. run() passes a limit
        // of 0 for it, so without this test a served Content-Length would abort that request.
        if (head || status < 200 || status > 299)
            return;
        if (length.isValid()) {
            out.announcedLength = length.toLongLong();
            if (*out.announcedLength > limit) {
                out.overLimit = true;
                reply->abort();
                return;
            }
        }
        // A fraction when the length is announced, an animated bar otherwise.
        if (showProgress)
            ui_.setProgress(0, out.announcedLength.value_or(-1));
    });
    // Reads what has arrived, and stops as soon as the body passes the limit
    // or the announced length: reading one byte past the limit tells a body
    // that is too long.
    const auto readAvailable = [&] {
        char buffer[64 * 1024];
        while (!out.overLimit && !out.error && reply->isOpen() && reply->bytesAvailable() > 0) {
            // With a limit of 64 and 60 bytes received, at most 5 are read: a total of 64 is
            // accepted, 65 sets overLimit. That ends the loop, so the size asked for does not fall
            // to zero.
            const qint64 n = reply->read(buffer, std::min<qint64>(sizeof buffer, limit + 1 - out.received));
            if (n <= 0)
                break;
            out.received += n;
            // Both length tests come before the sink, so a piece that breaks one of them is not
            // handed on.
            if (out.received > limit) {
                out.overLimit = true;
                reply->abort();
            } else if (out.announcedLength && out.received > *out.announcedLength) {
                failWith(QStringLiteral("%1: the server sent more than the announced %2 bytes")
                             .arg(url.toString(), QString::number(*out.announcedLength)));
            } else if (const std::optional<QString> error = sink(QByteArrayView(buffer, n))) {
                failWith(*error);
            }
        }
    };
    connect(reply, &QNetworkReply::readyRead, reply, readAvailable);
    qint64 shownPermille = -1;
    if (showProgress) {
        connect(
            reply, &QNetworkReply::downloadProgress, reply,
            [&](qint64 received, qint64 total) {
                // Limits the calls to the dialog to steps of a thousandth: 512 of 2048 bytes gives
                // 250, and nothing is sent until that number changes. An unknown total gives 0
                // throughout, so it is reported once.
                const qint64 permille = total > 0 ? received * 1000 / total : 0;
                if (permille != shownPermille) {
                    shownPermille = permille;
                    ui_.setProgress(received, total);
                }
            });
    }
    // A cancel that came before cancelRequested was connected to this reply is seen only through
    // the flag.
    if (cancelled_)
        reply->abort();
    // A reply aborted just above has already emitted finished. Entering the loop now would mean
    // waiting for a signal that has passed.
    if (!reply->isFinished()) {
        idle.start();
        loop.exec();
    }
    idle.stop();
    // Takes up bytes still unread when the reply finished, before the count is compared with the
    // announced length.
    readAvailable();

    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.lastModifiedText = reply->rawHeader("Last-Modified");
    out.lastModified = reply->header(QNetworkRequest::LastModifiedHeader).toDateTime();
    const bool success = out.status >= 200 && out.status <= 299;
    // The first match wins, so the particular causes stand before the general errorString(), which
    // after an abort of our own would speak only of a cancelled operation.
    if (out.error || out.overLimit) {
        // said above, or reported by the caller, which knows what the limit stands for
    } else if (success && !head && out.announcedLength && out.received != *out.announcedLength) {
        out.error = QStringLiteral("%1: the download ended after %2 of %3 bytes")
                        .arg(url.toString(), QString::number(out.received), QString::number(*out.announcedLength));
    } else if (reply->error() == QNetworkReply::TooManyRedirectsError ||
               (redirectFollowed && !success && (out.status == 100 || isRedirectStatus(out.status)))) {
        // Qt ends a request that was redirected too often with the redirect's
        // status, or with 100, rather than with an error.
        out.error =
            QStringLiteral("%1: the server redirects more than %2 times (in a loop, or through too many addresses)")
                .arg(url.toString())
                .arg(kMaxRedirects);
    } else if (reply->error() == QNetworkReply::ProtocolUnknownError && reply->hasRawHeader("Location")) {
        // The network library refuses a scheme it cannot fetch (ftp:, data:) before asking us.
        out.error = refusedRedirect(url, QString::fromLatin1(reply->rawHeader("Location")));
    } else if (reply->error() != QNetworkReply::NoError) {
        out.error = reply->errorString();
    } else if (!success) {
        // Reached by a status that Qt does not count as an error but that brings no file, such as
        // 304 in answer to If-Modified-Since.
        out.error = QStringLiteral("%1 %2: the server answered %3 %4")
                        .arg(QString::fromLatin1(verb), url.toString(), QString::number(out.status),
                             reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
    }
    // Deleted at once and not through deleteLater(): the handlers capture locals of this call by
    // reference, and deleting the reply cuts their connections before those locals go.
    delete reply;
    return out;
}

// NOLINTNEXTLINE(readability-function-cognitive-complexity): older than the limit, not split yet
CheckResult Updater::run()
{
    // Made here rather than as a member, so that it belongs to the worker thread: a
    // QNetworkAccessManager has to be used on the thread it lives in.
    QNetworkAccessManager network;
    const QUrl& address = config_.updateUrl;

    const QDateTime fileTime = QFileInfo(config_.executablePath).fileTime(QFileDevice::FileModificationTime);
    if (!fileTime.isValid())
        return fail(QStringLiteral("cannot read the modification time of %1").arg(config_.executablePath));
    // The file's time is a hint only: a build is installed only when its version
    // is newer. A time in the future (from a server's wrong clock) is no hint.
    const std::optional<QDateTime> localDate =
        fileTime <= QDateTime::currentDateTimeUtc() ? std::optional<QDateTime>(fileTime) : std::nullopt;

    // Needed only after the download, but read first, so that a failure costs neither a question
    // nor a transfer.
    const std::optional<ElfIdentity> running = runningElfIdentity();
    if (!running)
        return fail(QStringLiteral("cannot read the header of the running program's file"));

    const Sink noBody = [](QByteArrayView) { return std::nullopt; };
    const Fetch head = fetch(network, "HEAD", address, {}, 0, noBody, false);
    if (cancelled_)
        return {CheckOutcome::Cancelled, std::nullopt};
    if (head.error)
        return fail(*head.error);
    if (head.lastModifiedText.isEmpty())
        return fail(QStringLiteral("no Last-Modified served"));
    if (!head.lastModified.isValid())
        return fail(
            QStringLiteral("cannot parse Last-Modified \"%1\"").arg(QString::fromLatin1(head.lastModifiedText)));
    // An equal date counts as not newer. Without a local date this test is skipped, and
    // wasOffered() alone decides whether to ask.
    if (localDate && head.lastModified <= *localDate)
        return {CheckOutcome::NotNewer, std::nullopt};
    if (wasOffered(config_.settingsPath, head.lastModified))
        return {CheckOutcome::NotNewer, std::nullopt};

    if (!ask(kOfferMessage)) {
        // A cancelled question is not remembered, so a later check can make the same offer.
        if (cancelled_)
            return {CheckOutcome::Cancelled, std::nullopt};
        rememberOffer(config_.settingsPath, head.lastModified, QString(), "declined");
        return {CheckOutcome::Declined, std::nullopt};
    }

    QUrl signatureUrl = address;
    // The suffix goes on the path and not on the whole address, so a query, if there is one, stays
    // behind it.
    signatureUrl.setPath(address.path() + QStringLiteral(".ed25519"));
    QByteArray signatureBytes;
    // The limit lets no more than kSignatureBytes reach the sink, so the signature can be gathered
    // in memory.
    const Fetch signature = fetch(
        network, "GET", signatureUrl, {}, kSignatureBytes,
        [&](QByteArrayView piece) {
            signatureBytes += piece;
            return std::nullopt;
        },
        false);
    if (signature.error)
        return fail(*signature.error);
    // fetch() stops one byte past the limit, so without an announced length the true size is
    // unknown and the message can only say "longer".
    if (signature.overLimit && !signature.announcedLength)
        return fail(
            QStringLiteral("ed25519 signature must be 64 bytes long and %1 is longer").arg(signatureUrl.toString()));
    // The announced length when it is wrong, else the count of bytes received.
    const qint64 signatureLength = signature.announcedLength && *signature.announcedLength != kSignatureBytes
                                       ? *signature.announcedLength
                                       : signature.received;
    // An announced 128 is reported as 128 although the transfer was aborted; an unannounced body
    // of 40 bytes is reported as 40.
    if (signatureLength != kSignatureBytes)
        return fail(QStringLiteral("ed25519 signature must be 64 bytes long and was %1").arg(signatureLength));

    // The download goes straight to disk beside the executable; nothing in it
    // is trusted before the signature verifies.
    StagedExecutable staged(config_.executablePath);
    // Comes before the download, so that a failure here ends the check before the large transfer
    // begins.
    if (const std::optional<QString> error = staged.create())
        return fail(*error);
    ui_.showProgress(cancelFromUi_);
    // Sending the local date lets the server answer 304 if its file is no longer newer than at the
    // HEAD request; fetch() turns that into an error.
    const Fetch executable = fetch(
        network, "GET", address, localDate ? httpDate(*localDate).toLatin1() : QByteArray(), config_.maxExecutableBytes,
        [&](QByteArrayView piece) { return staged.append(piece); }, true);
    // Stands before the tests below, so that the dialog is gone whatever the download's outcome
    // and before an error is shown.
    ui_.hideProgress();
    if (cancelled_)
        return {CheckOutcome::Cancelled, std::nullopt};
    if (executable.overLimit)
        return fail(QStringLiteral("%1: the download is larger than %2 bytes, more than any build of the program")
                        .arg(address.toString(), QString::number(config_.maxExecutableBytes)));
    if (executable.error)
        return fail(*executable.error);
    if (const std::optional<QString> error = staged.map())
        return fail(*error);

    // Comes first, so that the format and version checks below read only bytes whose signature has
    // verified.
    if (!verifySignature(staged.bytes(), signatureBytes, config_.publicKey))
        return fail(QStringLiteral("invalid ed25519 signature"));
    // A signed file can still be the wrong one: empty, for another system, or
    // an older build.
    if (const std::optional<QString> error = checkExecutable(staged.bytes(), *running))
        return fail(*error);
    const std::optional<QVersionNumber> offered = embeddedVersion(staged.bytes());
    if (!offered)
        return fail(QStringLiteral("the download carries no version of the program"));
    // normalized() drops trailing zeros, so a running 1.2.0 is compared as 1.2: an offered 1.2 is
    // equal and stops here, while 1.2.1 goes on.
    if (*offered <= config_.currentVersion.normalized()) {
        const QString notice = QStringLiteral("The update is version %1, which is not newer than this version %2. "
                                              "Nothing was installed, and it will not be offered again.")
                                   .arg(offered->toString(), config_.currentVersion.toString());
        logging::logLine(QStringLiteral("Update check: ").append(notice).toStdString());
        // Stores the date from the HEAD answer, because that is what the next check hands to
        // wasOffered().
        rememberOffer(config_.settingsPath, head.lastModified, offered->toString(), "not newer");
        ui_.showNotice(notice + QLatin1Char('\n'));
        return {CheckOutcome::NotNewer, std::nullopt};
    }
    // The last look at the flag before the swap. A later cancel does not bring the old file back;
    // it can only prevent the restart.
    if (cancelled_)
        return {CheckOutcome::Cancelled, std::nullopt};

    if (const std::optional<QString> swapError = staged.install(head.lastModified))
        return fail(*swapError);
    // Its file time is now at the latest, so a server date in the future would offer it again.
    rememberOffer(config_.settingsPath, head.lastModified, offered->toString(), "installed");

    // A no leaves the new file in place. The offer was remembered before the question, so neither
    // answer loses that record.
    if (!ask(kRestartMessage))
        return {cancelled_ ? CheckOutcome::Cancelled : CheckOutcome::RestartDeclined, std::nullopt};

    const std::optional<QString> startError =
        config_.startProcess(RestartCommand{config_.executablePath, config_.restartArguments, QDir::currentPath(),
                                            QProcessEnvironment::systemEnvironment()});
    if (startError) {
        // Does not go through fail(): the update itself is in place, so the message carries no
        // "Upgrade error" prefix, and it is shown even after a cancel.
        ui_.showError(*startError);
        return {CheckOutcome::Failed, startError};
    }
    // Quits only once the new process has started, so a failed start leaves the user with the
    // running program.
    ui_.quitApplication();
    return {CheckOutcome::Restarted, std::nullopt};
}

} // namespace update
