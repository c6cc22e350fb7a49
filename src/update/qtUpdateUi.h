#pragma once

#include "update/updater.h"

#include <QObject>
#include <QPointer>

class QApplication;
class QProgressDialog;
class QWidget;

namespace update {

// The check's dialogs as Qt widgets over the main window. Every call posts
// its work to the user-interface thread (queued invocation) and returns at
// once; a question's answer comes back through its AnswerHandoff. Create it
// on the user-interface thread.
class QtUpdateUi : public QObject, public UpdateUi {
    Q_OBJECT
public:
    QtUpdateUi(QApplication* app, QWidget* window);

    void ask(const QString& title, const QString& message, std::shared_ptr<AnswerHandoff> answer) override;
    void showProgress() override;
    void setProgress(qint64 received, qint64 total) override;
    void hideProgress() override;
    void showError(const QString& message) override;
    void quitApplication() override;

private:
    QPointer<QApplication> app_;
    QPointer<QWidget> window_;
    QPointer<QProgressDialog> progress_; // touched on the user-interface thread only
};

} // namespace update
