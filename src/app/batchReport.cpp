/*
 * Turns the user's batch request and the window's current choices into a batch::Request and runs
 * it on a worker thread. batchReport() gathers the input and creates a BatchRun, whose start()
 * plans the work, opens the progress dialog and launches the thread. The worker touches no widget:
 * it posts progress and the final result as queued calls to the BatchRun's own thread, where
 * onProgress() and onFinished() handle them. The atomic cancel_ is the one signal sent the other
 * way. The object deletes itself once the outcome has been told.
 */
#include "app/batchReport.h"

#include "app/plotRangeMenu.h"
#include "app/profileMenu.h"
#include "app/traceSession.h"
#include "app/workflows.h"
#include "summary/profileRows.h"

#include <QProgressDialog>
#include <QThread>

namespace app {

BatchRun* batchReport(const WindowParts& parts, const Dialogs& dialogs)
{
    // An unset chooseBatch counts as a cancelled dialog.
    const auto request = dialogs.chooseBatch ? dialogs.chooseBatch(parts.window) : std::nullopt;
    if (!request)
        return nullptr;
    batch::Request asked;
    for (const auto& trace : request->traces)
        asked.traces.push_back(localPath(trace));
    asked.recursive = request->recursive;
    asked.outputFolder = localPath(request->outputFolder);
    asked.combinedPath = localPath(request->combinedFile);
    asked.thresholds.maxSpliceLoss = request->maxSpliceLoss;
    asked.thresholds.maxReflectance = request->maxReflectance;
    asked.thresholds.maxTotalLoss = request->maxTotalLoss;
    asked.thresholds.maxEndReflectance = request->maxEndReflectance;
    asked.textEncoding = chosenTextEncoding(parts);
    // The form's shared texts apply to every report; each trace brings its own values.
    asked.shared = formTexts(parts);
    // The fibre number and the remarks the open trace put into the form are that
    // trace's fibre id and comment: each trace of the batch prints its own instead.
    if (asked.shared.fiberNo == parts.session->given().fiberNo)
        asked.shared.fiberNo.clear();
    // Equality is the test for "came from the open trace". If the trace gave cable id "C1" and the
    // form still says "C1", it is cleared; if the user typed "C2", that goes to all the reports.
    if (asked.shared.cableId == parts.session->given().cableId)
        asked.shared.cableId.clear();
    if (asked.shared.remarks == parts.session->given().remarks)
        asked.shared.remarks.clear();
    asked.plotRange = chosenPlotRange(parts.plotRangeChoice);
    asked.cords = chosenCords(parts);
    const auto company = reportCompany(parts, dialogs);
    // No company answer means no batch: nothing has been started yet, so there is nothing to undo.
    if (!company)
        return nullptr;
    asked.company = *company;
    // The thresholds must be filled in by now, as they are combined with the profile here.
    if (auto chosen = chosenProfile(parts.profileChoice))
        asked.profile = summary::withFreeLimits(std::move(*chosen), asked.thresholds);
    // The window owns the run as its QObject parent, so closing down the window also ends a batch
    // in progress.
    auto* run = new BatchRun(parts.window, dialogs, std::move(asked));
    run->start();
    return run;
}

BatchRun::BatchRun(QWidget* window, Dialogs dialogs, batch::Request request)
    : QObject(window), window_(window), dialogs_(std::move(dialogs)), request_(std::move(request))
{}

BatchRun::~BatchRun()
{
    // The flag is set before the join so that the worker stops early instead of finishing the
    // whole batch. Destroying a std::thread that is still joinable would terminate the program.
    cancel_.store(true);
    if (worker_.joinable())
        worker_.join();
}

void BatchRun::start()
{
    batch::Plan plan = batch::planBatch(request_);
    files_ = std::move(plan.files);
    options_ = std::move(plan.options);
    // No thread and no progress dialog exist yet on this path, so the run only reports and ends.
    if (plan.error) {
        dialogs_.warn(window_, QLatin1String(kBatchTitle),
                      QStringLiteral("No report has been written: %1.").arg(QString::fromStdString(*plan.error)));
        // Deletion waits for the event loop, so the signal can still be emitted and batchReport()
        // can still return the pointer.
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
        // The worker reads files_ and options_ without a lock, so they must not change until it
        // has been joined.
        batch::Result done = batch::run(
            files_, options_,
            [this](std::size_t finished, std::size_t total, const batch::Outcome&) {
                QMetaObject::invokeMethod(
                    this, [this, finished, total] { onProgress(finished, total); }, Qt::QueuedConnection);
            },
            cancel_);
        // Carries the result over by move. The members are written in the queued call, on the
        // receiving thread, so result_ needs no lock.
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
    // Progress calls still queued after a cancel are dropped, so they no longer move the bar.
    if (progress_ && !cancel_.load()) {
        progress_->setMaximum(static_cast<int>(total));
        progress_->setValue(static_cast<int>(done));
    }
}

void BatchRun::onFinished()
{
    // This call was the worker's last act, so the join hardly waits.
    if (worker_.joinable())
        worker_.join();
    if (progress_) {
        progress_->hide();
        progress_->deleteLater();
    }
    // Any trace that failed makes it a warning.
    const auto& tell = batch::failureLines(result_).empty() ? dialogs_.inform : dialogs_.warn;
    tell(window_, QLatin1String(kBatchTitle), batchSummaryMessage(result_, options_));
    emit finished();
    deleteLater();
}

QString batchSummaryMessage(const batch::Result& result, const batch::Options& options)
{
    QString message = QString::fromStdString(batch::outcomeSentence(result, options));
    const std::vector<std::string> failures = batch::failureLines(result);
    if (!failures.empty()) {
        // Two failures, for example, give "2 trace(s) failed:" followed by one line for each.
        message += QStringLiteral("\n\n%1 trace(s) failed:").arg(failures.size());
        for (const auto& line : failures)
            message += QLatin1Char('\n') + QString::fromStdString(line);
    }
    return message;
}

} // namespace app
