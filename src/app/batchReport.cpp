#include "app/batchReport.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProgressDialog>
#include <QThread>

namespace app {

BatchRun* batchReport(const WindowParts& parts, const Dialogs& dialogs)
{
    const auto request = dialogs.chooseBatch ? dialogs.chooseBatch(parts.window) : std::nullopt;
    if (!request)
        return nullptr;
    batch::Options o;
    // The form's shared texts apply to every report; each trace brings its own values.
    o.shared = formTexts(parts);
    bool numbered = false;
    const long long first = o.shared.fiberNo.toLongLong(&numbered);
    if (numbered)
        o.firstFiberNo = first;
    o.thresholds.maxSpliceLoss = request->maxSpliceLoss;
    o.thresholds.maxReflectance = request->maxReflectance;
    o.thresholds.maxTotalLoss = request->maxTotalLoss;
    o.outputFolder = localPath(request->outputFolder);
    o.combinedPath = localPath(request->combinedFile);
    o.jobs = std::max(1, QThread::idealThreadCount());
    auto* run = new BatchRun(parts.window, dialogs, *request, std::move(o));
    run->start();
    return run;
}

BatchRun::BatchRun(QWidget* window, Dialogs dialogs, BatchRequest request, batch::Options options)
    : QObject(window),
      window_(window),
      dialogs_(std::move(dialogs)),
      request_(std::move(request)),
      options_(std::move(options))
{}

BatchRun::~BatchRun()
{
    cancel_.store(true);
    if (worker_.joinable())
        worker_.join();
}

void BatchRun::start()
{
    std::vector<std::string> names;
    for (const auto& trace : request_.traces)
        names.push_back(localPath(trace));
    const summary::TraceList list = summary::collectTraces(names, request_.recursive);
    files_ = list.files;
    options_.unreadable = list.unreadable;
    if (options_.combinedPath.empty() && !QDir().mkpath(QFile::decodeName(options_.outputFolder.c_str()))) {
        dialogs_.inform(
            window_, QLatin1String(kBatchTitle),
            QStringLiteral("The folder %1 cannot be created; no report has been written.").arg(request_.outputFolder));
        deleteLater();
        emit finished();
        return;
    }

    progress_ = new QProgressDialog(QStringLiteral("Writing reports…"), QStringLiteral("Cancel"), 0,
                                    static_cast<int>(files_.size()), window_);
    progress_->setObjectName(QStringLiteral("batchProgress"));
    progress_->setWindowTitle(QLatin1String(kBatchTitle));
    progress_->setWindowModality(Qt::WindowModal);
    progress_->setMinimumDuration(0);
    progress_->setValue(0);
    connect(progress_, &QProgressDialog::canceled, this, &BatchRun::cancel);

    // The traces are worked on away from the window; progress comes back queued.
    worker_ = std::thread([this] {
        batch::Result done = batch::run(
            files_, options_,
            [this](std::size_t finished, std::size_t total, const batch::Outcome&) {
                QMetaObject::invokeMethod(
                    this, [this, finished, total] { onProgress(finished, total); }, Qt::QueuedConnection);
            },
            cancel_);
        QMetaObject::invokeMethod(
            this,
            [this, done = std::move(done)]() mutable {
                for (auto& outcome : done.outcomes)
                    result_.outcomes.push_back(std::move(outcome));
                result_.combinedError = done.combinedError;
                result_.cancelled = done.cancelled;
                onFinished();
            },
            Qt::QueuedConnection);
    });
}

void BatchRun::cancel()
{
    cancel_.store(true);
    if (progress_)
        progress_->setLabelText(QStringLiteral("Cancelling after the traces in hand…"));
}

void BatchRun::onProgress(std::size_t done, std::size_t total)
{
    if (progress_ && !cancel_.load()) {
        progress_->setMaximum(static_cast<int>(total));
        progress_->setValue(static_cast<int>(done));
    }
}

void BatchRun::onFinished()
{
    if (worker_.joinable())
        worker_.join();
    if (progress_) {
        progress_->hide();
        progress_->deleteLater();
    }
    dialogs_.inform(window_, QLatin1String(kBatchTitle), batchSummaryMessage(result_, request_));
    emit finished();
    deleteLater();
}

QString batchSummaryMessage(const batch::Result& result, const BatchRequest& request)
{
    QString message;
    const std::size_t failed = result.failed();
    if (!request.combinedFile.isEmpty()) {
        const std::size_t included = result.outcomes.size() - failed;
        if (result.cancelled)
            message = QStringLiteral("Cancelled: the combined report has not been written.");
        else if (result.combinedError)
            message = QStringLiteral("The combined report could not be written: %1")
                          .arg(QString::fromStdString(*result.combinedError));
        else
            message = QStringLiteral("The combined report %1 has been written with %2 trace(s).")
                          .arg(request.combinedFile)
                          .arg(included);
    } else {
        message = QStringLiteral("%1 report(s) written to %2.").arg(result.written()).arg(request.outputFolder);
        if (result.cancelled)
            message += QStringLiteral(" Cancelled: the remaining traces have not been worked on.");
    }
    if (failed > 0) {
        message += QStringLiteral("\n\n%1 trace(s) failed:").arg(failed);
        for (const auto& outcome : result.outcomes) {
            if (outcome.error)
                message +=
                    QStringLiteral("\n%1: %2")
                        .arg(QFile::decodeName(outcome.row.file.c_str()), QString::fromStdString(*outcome.error));
        }
    }
    return message;
}

} // namespace app
