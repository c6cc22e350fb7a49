// The record-time picker: its dialog, and how the form's entry starts and takes its result.
#include "app/recordTimePicker.h"

#include "app/mainWindow.h"
#include "form/traceForm.h"
#include "scriptedDialogs.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>
#include <QTimeZone>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Tests the record-time picker at three levels: the dialog alone, the dialog run modally through
// qtDialogs(), and the main window's button with a scripted answer in place of the dialog. In the
// window, the entry's text gives the picker its start, and the chosen time is written back to the
// entry as text. Times are compared as UTC values that stand for wall-clock digits.
QDateTime utc(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), QTimeZone::utc());
}

TEST(RecordTimePicker, OpensAtTheStartDigitsAndMondayFirst)
{
    // A start in another zone keeps its own wall-clock digits; seconds are dropped.
    const QDateTime start(QDate(2024, 2, 29), QTime(7, 5, 42), QTimeZone(3600 * 9));
    // 07:05:42 at nine hours ahead of UTC is 22:05:42 on 28 February in UTC. The picker must not
    // convert it: it shows 07:05 on the 29th and returns those digits as UTC.
    app::RecordTimePicker picker(start);
    EXPECT_EQ(picker.windowTitle(), "Choose date and time");
    EXPECT_EQ(picker.calendar()->selectedDate(), QDate(2024, 2, 29));
    EXPECT_EQ(picker.calendar()->monthShown(), 2);
    EXPECT_EQ(picker.calendar()->yearShown(), 2024);
    EXPECT_EQ(picker.calendar()->firstDayOfWeek(), Qt::Monday);
    EXPECT_EQ(picker.clock()->time(), QTime(7, 5));
    EXPECT_EQ(picker.okButton()->text(), "Ok");
    EXPECT_EQ(picker.cancelButton()->text(), "Cancel");
    EXPECT_EQ(picker.dateTime(), utc(2024, 2, 29, 7, 5));
}

TEST(RecordTimePicker, OkAcceptsTheChosenValueAndCancelRejects)
{
    struct Case {
        const char* name;
        bool pressOk;
        int result;
    };
    for (const Case& c : {Case{"Ok", true, QDialog::Accepted}, Case{"Cancel", false, QDialog::Rejected}}) {
        SCOPED_TRACE(c.name);
        app::RecordTimePicker picker(utc(2023, 11, 14, 22, 13));
        picker.show();
        picker.calendar()->setSelectedDate(QDate(2024, 3, 1));
        picker.clock()->setTime(QTime(23, 59));
        QTest::mouseClick(c.pressOk ? picker.okButton() : picker.cancelButton(), Qt::LeftButton);
        EXPECT_EQ(picker.result(), c.result);
        // dateTime() gives what the editors hold even after Cancel, so a caller has to look at
        // result() to know whether the value counts.
        EXPECT_EQ(picker.dateTime(), utc(2024, 3, 1, 23, 59));
    }
}

// The window's real dialog: answered by a timer, since it runs its own event loop.
TEST(RecordTimePicker, QtDialogReturnsTheValueOnOkAndNothingOnCancel)
{
    const app::Dialogs dialogs = app::qtDialogs();
    for (bool pressOk : {true, false}) {
        SCOPED_TRACE(pressOk ? "Ok" : "Cancel");
        bool answered = false;
        // Queued before the call that blocks: the timer can fire only once the dialog's own event
        // loop runs, and by then the picker is the active modal widget. If another widget or none
        // is found, the flag stays false and the assertion after the call fails.
        QTimer::singleShot(0, [&] {
            auto* picker = qobject_cast<app::RecordTimePicker*>(QApplication::activeModalWidget());
            if (picker == nullptr)
                return;
            answered = true;
            picker->clock()->setTime(QTime(6, 30));
            QTest::mouseClick(pressOk ? picker->okButton() : picker->cancelButton(), Qt::LeftButton);
        });
        const auto chosen = dialogs.chooseRecordTime(nullptr, utc(2023, 11, 14, 22, 13));
        ASSERT_TRUE(answered);
        if (pressOk)
            EXPECT_EQ(chosen, utc(2023, 11, 14, 6, 30));
        else
            EXPECT_FALSE(chosen.has_value());
    }
}

// One run of the button. An unset textAfter and an empty one differ: unset expects the start time,
// formatted, while QString() expects an entry that is still empty, as after Cancel on an empty
// entry.
struct PickCase {
    const char* name;
    QString entryText;
    std::optional<QDateTime> startsAt; // nullopt: at the current local time
    bool pressOk;                      // "Ok" without changing anything, else "Cancel"
    std::optional<QString> textAfter;  // nullopt: the current time, formatted
};

TEST(RecordTimePicker, StartsFromTheEntryAndWritesBackOnOkOnly)
{
    const PickCase cases[] = {
        {"empty, Cancel", "", std::nullopt, false, QString()},
        {"empty, Ok", "", std::nullopt, true, std::nullopt},
        {"valid text, Ok gives it back", "2023/11/14 22:13", utc(2023, 11, 14, 22, 13), true, "2023/11/14 22:13"},
        {"one-digit hour", "2023/11/14 7:03", utc(2023, 11, 14, 7, 3), true, "2023/11/14 07:03"},
        {"seconds appended, Ok overwrites", "2023/11/14 22:13:00", std::nullopt, true, std::nullopt},
        {"other layout, Cancel keeps it", "14.11.2023 22:13", std::nullopt, false, "14.11.2023 22:13"},
    };
    for (const PickCase& c : cases) {
        SCOPED_TRACE(c.name);
        apptest::ScriptedDialogs script;
        // The scripted answer returns the start unchanged for Ok, so the entry's new text shows
        // exactly what the window passed to the picker.
        script.pickerAnswer = [&c](const QDateTime& start) -> std::optional<QDateTime> {
            return c.pressOk ? std::optional(start) : std::nullopt;
        };
        app::MainWindow window(script.dialogs());
        auto* entry = window.findChild<QLineEdit*>("recordTimeEntry");
        entry->setText(c.entryText);

        // Taken before the click, so a start at the current time must lie 0 to 5 seconds after it.
        // Text with seconds or in another layout is not accepted as a start and falls back to this
        // case.
        const QDateTime before = QDateTime::currentDateTime();
        window.recordTimeButton()->trigger();
        ASSERT_EQ(script.pickerStarts.size(), 1u);
        const QDateTime start = script.pickerStarts.front();
        if (c.startsAt) {
            EXPECT_EQ(start, *c.startsAt);
        } else {
            EXPECT_LE(before.secsTo(start), 5);
            EXPECT_GE(before.secsTo(start), 0);
        }
        EXPECT_EQ(entry->text(), c.textAfter ? *c.textAfter : form::formatRecordTime(start));
        EXPECT_TRUE(script.messages.empty());
    }
}

TEST(RecordTimePicker, ChosenTimeReachesTheEntryWithoutSeconds)
{
    apptest::ScriptedDialogs script;
    script.pickerAnswer = [](const QDateTime&) -> std::optional<QDateTime> {
        // The 59 seconds are cut, not rounded: 09:41:59 becomes 09:41, not 09:42.
        return QDateTime(QDate(2025, 1, 6), QTime(9, 41, 59), QTimeZone::utc());
    };
    app::MainWindow window(script.dialogs());
    auto* entry = window.findChild<QLineEdit*>("recordTimeEntry");
    window.recordTimeButton()->trigger();
    EXPECT_EQ(entry->text(), "2025/01/06 09:41");
}

} // namespace
