/*
 * Lets the user pick a day and a minute in one dialog. The constructor splits the start value into
 * a date and an hour and minute and loads them into two child widgets; dateTime() joins whatever
 * those widgets hold at the time of the call. No copy of the choice is kept, and the caller tells
 * Ok from Cancel by the dialog's result.
 */
#include "app/recordTimePicker.h"

#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QTimeEdit>
#include <QTimeZone>
#include <QVBoxLayout>

namespace app {

RecordTimePicker::RecordTimePicker(const QDateTime& start, QWidget* parent)
    : QDialog(parent), calendar_(new QCalendarWidget(this)), clock_(new QTimeEdit(this))
{
    setWindowTitle(QStringLiteral("Choose date and time"));

    calendar_->setObjectName(QStringLiteral("recordTimeCalendar"));
    calendar_->setFirstDayOfWeek(Qt::Monday);
    calendar_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar_->setMinimumDate(QDate(1, 1, 1)); // any year the record-time format can hold
    calendar_->setMaximumDate(QDate(9999, 12, 31));
    calendar_->setSelectedDate(start.date());
    calendar_->setMinimumSize(380, 260); // the default size crowds the day numbers

    clock_->setObjectName(QStringLiteral("recordTimeClock"));
    clock_->setDisplayFormat(QStringLiteral("HH:mm")); // the record time has no seconds
    // Seconds are dropped, not just hidden: a start of 14:35:50 gives back 14:35:00 when nothing
    // is changed.
    clock_->setTime(QTime(start.time().hour(), start.time().minute()));

    auto* buttons = new QDialogButtonBox(this);
    okButton_ = buttons->addButton(QStringLiteral("Ok"), QDialogButtonBox::AcceptRole);
    cancelButton_ = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    okButton_->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* timeRow = new QFormLayout;
    timeRow->addRow(QStringLiteral("Time (hh:mm):"), clock_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(calendar_);
    layout->addLayout(timeRow);
    layout->addWidget(buttons);
}

QDateTime RecordTimePicker::dateTime() const
{
    // The digits are only labelled UTC, not converted. A local zone could lack the chosen minute
    // when its clocks go forward; UTC has no such gaps.
    return QDateTime(calendar_->selectedDate(), clock_->time(), QTimeZone::utc());
}

} // namespace app
