#include "update/qtUpdateUi.h"

#include <QApplication>
#include <QMessageBox>
#include <QProgressDialog>

#include <algorithm>

namespace update {

QtUpdateUi::QtUpdateUi(QApplication* app, QWidget* window) : app_(app), window_(window) {}

void QtUpdateUi::ask(const QString& title, const QString& message, std::shared_ptr<AnswerHandoff> answer)
{
    QMetaObject::invokeMethod(
        this,
        [this, title, message, answer] {
            auto* box =
                new QMessageBox(QMessageBox::Question, title, message, QMessageBox::Yes | QMessageBox::No, window_);
            box->setAttribute(Qt::WA_DeleteOnClose);
            connect(
                box, &QMessageBox::finished, box,
                [box, answer] { answer->put(box->clickedButton() == box->button(QMessageBox::Yes)); });
            box->open();
        },
        Qt::QueuedConnection);
}

void QtUpdateUi::showProgress()
{
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (progress_)
                return;
            // No cancel button: the download runs to its end or its error.
            progress_ = new QProgressDialog(QString::fromLatin1(kProgressLabel), QString(), 0, 0, window_);
            progress_->setWindowTitle(QString::fromLatin1(kProgressTitle));
            progress_->setAutoClose(false);
            progress_->setAutoReset(false);
            progress_->setMinimumDuration(0);
            progress_->setAttribute(Qt::WA_DeleteOnClose);
            progress_->show();
        },
        Qt::QueuedConnection);
}

void QtUpdateUi::setProgress(qint64 received, qint64 total)
{
    QMetaObject::invokeMethod(
        this,
        [this, received, total] {
            if (!progress_)
                return;
            if (total > 0) {
                progress_->setRange(0, 1000);
                progress_->setValue(static_cast<int>(std::clamp<qint64>(received * 1000 / total, 0, 1000)));
            } else {
                progress_->setRange(0, 0); // an animated bar without a fraction
            }
        },
        Qt::QueuedConnection);
}

void QtUpdateUi::hideProgress()
{
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (progress_)
                progress_->close();
        },
        Qt::QueuedConnection);
}

void QtUpdateUi::showError(const QString& message)
{
    QMetaObject::invokeMethod(
        this,
        [this, message] {
            auto* box =
                new QMessageBox(QMessageBox::Critical, QStringLiteral("Error"), message, QMessageBox::Ok, window_);
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->open();
        },
        Qt::QueuedConnection);
}

void QtUpdateUi::quitApplication()
{
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (window_)
                window_->close();
            if (app_)
                app_->quit();
        },
        Qt::QueuedConnection);
}

} // namespace update
