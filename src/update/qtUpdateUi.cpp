/*
 * Turns the update check's requests into Qt dialogs. Each function of the returned UpdateUi queues
 * a call to one of the functions here, and these share one QtUiState that the queued calls keep
 * alive. Calls posted by one thread run in the order it posted them, so progress is shown, updated
 * and hidden in the order the check asks. The dialogs do not block: they are left to the event
 * loop, and a question is answered later through its handoff.
 */
#include "update/qtUpdateUi.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>

#include <algorithm>

namespace update {
namespace {

// What the dialogs share; touched on the user-interface thread only.
struct QtUiState {
    // A QPointer turns null when its object is destroyed, so work that runs late finds no window
    // or dialog instead of a dangling pointer.
    QPointer<QApplication> app;
    QPointer<QWidget> window;
    QPointer<QProgressDialog> progress;
};

// The rest runs on the user-interface thread.

void askNow(QtUiState& state, const QString& title, const QString& message,
            const std::shared_ptr<AnswerHandoff>& answer)
{
    auto* box =
        new QMessageBox(QMessageBox::Question, title, message, QMessageBox::Yes | QMessageBox::No, state.window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Yes gives true; No, Escape and closing the box give false, so a waiting take() is released
    // in each case. The captured `answer` keeps the handoff alive as long as the box.
    QObject::connect(box, &QMessageBox::finished, box,
                     [box, answer] { answer->put(box->clickedButton() == box->button(QMessageBox::Yes)); });
    box->open();
}

void showProgressNow(QtUiState& state, const std::function<void()>& cancel)
{
    if (state.progress)
        return;
    auto* progress = new QProgressDialog(QString::fromLatin1(kProgressLabel), QString::fromLatin1(kProgressCancel), 0,
                                         0, state.window);
    progress->setWindowTitle(QString::fromLatin1(kProgressTitle));
    // With these two left on, the dialog would reset and hide itself once the value reaches the
    // maximum, while the check may still have work to do.
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    progress->setMinimumDuration(0);
    progress->setAttribute(Qt::WA_DeleteOnClose);
    // The button, Escape and closing the dialog all cancel the check.
    QObject::connect(progress, &QProgressDialog::canceled, progress, cancel);
    progress->show();
    state.progress = progress;
}

void setProgressNow(QtUiState& state, qint64 received, qint64 total)
{
    if (!state.progress)
        return;
    if (total > 0) {
        // Thousandths fit an int whatever the file size: 300000 of 1200000 bytes give 250. The
        // clamp holds the bar at 1000 if more arrives than `total`.
        state.progress->setRange(0, 1000);
        state.progress->setValue(static_cast<int>(std::clamp<qint64>(received * 1000 / total, 0, 1000)));
    } else {
        state.progress->setRange(0, 0); // an animated bar without a fraction
    }
}

void hideProgressNow(QtUiState& state)
{
    // close() also emits canceled, so the cancel function given to showProgressNow runs here too.
    // The dialog is then deleted, which clears `progress` and lets a later check open a new one.
    if (state.progress)
        state.progress->close();
}

void showErrorNow(QtUiState& state, const QString& message)
{
    auto* box = new QMessageBox(QMessageBox::Critical, QStringLiteral("Error"), message, QMessageBox::Ok, state.window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void showNoticeNow(QtUiState& state, const QString& message)
{
    auto* box = new QMessageBox(QMessageBox::Information, QString::fromLatin1(kQuestionTitle), message, QMessageBox::Ok,
                                state.window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void quitNow(QtUiState& state)
{
    if (state.window)
        state.window->close();
    if (state.app)
        state.app->quit();
}

// `work` as a function that copies its arguments and returns at once; `work`
// then runs with them on the user-interface thread.
template <typename... Args, typename Work>
std::function<void(Args...)> posting(const std::shared_ptr<QtUiState>& state, Work work)
{
    return [state, work](Args... args) {
        if (state->app)
            QMetaObject::invokeMethod(
                state->app.data(), [state, work, args...] { work(*state, args...); }, Qt::QueuedConnection);
    };
}

} // namespace

UpdateUi qtUpdateUi(QApplication* app, QWidget* window)
{
    auto state = std::make_shared<QtUiState>();
    state->app = app;
    state->window = window;

    UpdateUi ui;
    ui.ask = posting<const QString&, const QString&, std::shared_ptr<AnswerHandoff>>(state, askNow);
    ui.showProgress = posting<std::function<void()>>(state, showProgressNow);
    ui.setProgress = posting<qint64, qint64>(state, setProgressNow);
    ui.hideProgress = posting<>(state, hideProgressNow);
    ui.showError = posting<const QString&>(state, showErrorNow);
    ui.showNotice = posting<const QString&>(state, showNoticeNow);
    ui.quitApplication = posting<>(state, quitNow);
    return ui;
}

} // namespace update
