// Dialogs that answer from a script and record what the user would have seen.
#pragma once

#include "app/dialogs.h"

#include <QDateTime>
#include <QString>

#include <deque>
#include <functional>
#include <optional>
#include <ostream>
#include <vector>

// GoogleTest prints QStrings in failure messages as their text.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace apptest {

struct ShownMessage {
    QString title;
    QString message;
    bool warning = false; // shown with the warning icon
};

struct ScriptedDialogs {
    std::deque<std::optional<QString>> openAnswers; // nullopt = Cancel
    std::deque<std::optional<QString>> saveAnswers;
    std::deque<std::optional<QString>> saveTraceAnswers; // "Save trace as…"
    std::vector<QString> saveTraceSuggestions;
    std::deque<app::BatchRequest> batchAnswers; // none left = Cancel
    // Given the picker's start value, the chosen value or nullopt for "Cancel".
    std::function<std::optional<QDateTime>(const QDateTime& start)> pickerAnswer;
    std::deque<bool> confirmAnswers;                       // none left = go ahead
    std::deque<std::optional<QString>> cableFolderAnswers; // "Cable…"
    std::deque<std::optional<QString>> cableFileAnswers;   // its export
    std::deque<app::ReportSettings> reportSettingsAnswers; // none left = Cancel

    QStringList proposedReportNames; // what each save dialog proposed
    std::vector<QString> confirmQuestions;
    std::vector<QDateTime> pickerStarts;
    std::vector<ShownMessage> messages;
    int unexpectedDialogs = 0; // file dialogs shown after the script ran out

    app::Dialogs dialogs();
};

} // namespace apptest
