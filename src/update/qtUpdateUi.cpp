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
    QPointer<QApplication> app;
    QPointer<QWidget> window;
    QPointer<QProgressDialog> progress;
};

// Runs `work` on the user-interface thread, after the caller has returned.
template <typename Work>
void post(const std::shared_ptr<QtUiState>& state, Work work)
{
    if (state->app)
        QMetaObject::invokeMethod(state->app.data(), std::move(work), Qt::QueuedConnection);
}

} // namespace

UpdateUi qtUpdateUi(QApplication* app, QWidget* window)
{
    auto state = std::make_shared<QtUiState>();
    state->app = app;
    state->window = window;

    UpdateUi ui;
    ui.ask = [state](const QString& title, const QString& message, std::shared_ptr<AnswerHandoff> answer) {
        post(
            state,
            [state, title, message, answer] {
                auto* box = new QMessageBox(QMessageBox::Question, title, message, QMessageBox::Yes | QMessageBox::No,
                                            state->window);
                box->setAttribute(Qt::WA_DeleteOnClose);
                QObject::connect(
                    box, &QMessageBox::finished, box,
                    [box, answer] { answer->put(box->clickedButton() == box->button(QMessageBox::Yes)); });
                box->open();
            });
    };
    ui.showProgress = [state] {
        post(
            state,
            [state] {
                if (state->progress)
                    return;
                // No cancel button: the download runs to its end or its error.
                auto* progress =
                    new QProgressDialog(QString::fromLatin1(kProgressLabel), QString(), 0, 0, state->window);
                progress->setWindowTitle(QString::fromLatin1(kProgressTitle));
                progress->setAutoClose(false);
                progress->setAutoReset(false);
                progress->setMinimumDuration(0);
                progress->setAttribute(Qt::WA_DeleteOnClose);
                progress->show();
                state->progress = progress;
            });
    };
    ui.setProgress = [state](qint64 received, qint64 total) {
        post(
            state,
            [state, received, total] {
                QProgressDialog* progress = state->progress;
                if (!progress)
                    return;
                if (total > 0) {
                    progress->setRange(0, 1000);
                    progress->setValue(static_cast<int>(std::clamp<qint64>(received * 1000 / total, 0, 1000)));
                } else {
                    progress->setRange(0, 0); // an animated bar without a fraction
                }
            });
    };
    ui.hideProgress = [state] {
        post(
            state,
            [state] {
                if (state->progress)
                    state->progress->close();
            });
    };
    ui.showError = [state](const QString& message) {
        post(
            state,
            [state, message] {
                auto* box = new QMessageBox(QMessageBox::Critical, QStringLiteral("Error"), message, QMessageBox::Ok,
                                            state->window);
                box->setAttribute(Qt::WA_DeleteOnClose);
                box->open();
            });
    };
    ui.quitApplication = [state] {
        post(state, [state] {
            if (state->window)
                state->window->close();
            if (state->app)
                state->app->quit();
        });
    };
    return ui;
}

} // namespace update
