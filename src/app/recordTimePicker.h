// The record-time picker: a month calendar (weeks start on Monday, month and year
// choosers in its navigation bar) and an hour and minute chooser, in a dialog titled
// "Choose date and time" with the buttons "Ok" and "Cancel".
#pragma once

#include <QDateTime>
#include <QDialog>

class QCalendarWidget;
class QPushButton;
class QTimeEdit;

namespace app {

class RecordTimePicker : public QDialog {
    Q_OBJECT
public:
    // Opens at the wall-clock digits of `start`, whatever its time zone.
    explicit RecordTimePicker(const QDateTime& start, QWidget* parent = nullptr);

    // The chosen day and minute as UTC, so that formatting gives back the same digits.
    QDateTime dateTime() const;

    QCalendarWidget* calendar() const { return calendar_; }
    QTimeEdit* clock() const { return clock_; }
    QPushButton* okButton() const { return okButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }

private:
    QCalendarWidget* calendar_;
    QTimeEdit* clock_;
    QPushButton* okButton_;
    QPushButton* cancelButton_;
};

} // namespace app
