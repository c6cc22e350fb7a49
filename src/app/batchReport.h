// "Batch report…": reports for many traces from the window. The traces, the output
// and the limits are asked through Dialogs; the work runs on a background thread
// behind a progress dialog with a Cancel button, so the window stays responsive.
#pragma once

#include "app/dialogs.h"
#include "app/workflows.h"
#include "batch/batch.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <thread>

class QProgressDialog;

namespace app {

inline constexpr char kBatchTitle[] = "Batch report";

// Starts the batch the user asks for (nothing when the dialog is cancelled). The
// form's shared texts (title, project, customer, tester, contact, remarks, fibre
// no.) apply to every report. Returns the running batch, or nullptr.
class BatchRun;
BatchRun* batchReport(const WindowParts& parts, const Dialogs& dialogs);

// One batch in flight; deletes itself after telling the user the outcome.
class BatchRun : public QObject {
    Q_OBJECT
public:
    BatchRun(QWidget* window, Dialogs dialogs, batch::Request request);
    ~BatchRun() override;

    void start();
    // Stops after the traces in hand: finished reports stay, no partial file is left.
    void cancel();
    const batch::Result& result() const { return result_; }

signals:
    void finished();

private:
    void onProgress(std::size_t done, std::size_t total);
    void onFinished();

    QPointer<QWidget> window_;
    Dialogs dialogs_;
    batch::Request request_;
    batch::Options options_;
    std::vector<std::string> files_;
    std::atomic<bool> cancel_{false};
    std::thread worker_;
    batch::Result result_;
    QPointer<QProgressDialog> progress_;
};

// The message that ends a batch: how many reports, which traces failed and why.
QString batchSummaryMessage(const batch::Result& result, const batch::Options& options);

} // namespace app
