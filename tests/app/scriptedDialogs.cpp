/*
 * Builds the app::Dialogs callbacks that stand in for real windows: each one takes its answer from
 * the ScriptedDialogs it was made from, and several log what they were shown. The file and folder
 * callbacks go through next(), which uses up one answer or counts an unexpected dialog, while the
 * others have a quiet fallback for an empty script. A test fills the answers before the code under
 * test asks for them and reads the logs afterwards.
 */
#include "scriptedDialogs.h"

namespace apptest {
namespace {

// A dialog the script did not expect is counted and cancelled (an exception must not
// cross Qt's signal delivery).
std::optional<QString> next(std::deque<std::optional<QString>>& answers, int& unexpected)
{
    if (answers.empty()) {
        ++unexpected;
        return std::nullopt;
    }
    // The answer is read before pop_front() destroys it. A scripted Cancel uses up its entry and
    // leaves the count alone.
    const bool cancel = !answers.front().has_value();
    const QString path = answers.front().value_or(QString());
    answers.pop_front();
    if (cancel)
        return std::nullopt;
    return path;
}

} // namespace

// The callbacks capture this, so the ScriptedDialogs must stay alive and in place as long as they
// are used.
app::Dialogs ScriptedDialogs::dialogs()
{
    app::Dialogs d;
    d.openTraceFile = [this](QWidget*) { return next(openAnswers, unexpectedDialogs); };
    d.saveReportFile = [this](QWidget*, const QString& proposed) {
        proposedReportNames.push_back(proposed);
        return next(saveAnswers, unexpectedDialogs);
    };
    d.editReportSettings = [this](QWidget*, const app::ReportSettings&) -> std::optional<app::ReportSettings> {
        // Running out here means Cancel and does not raise unexpectedDialogs.
        if (reportSettingsAnswers.empty())
            return std::nullopt;
        app::ReportSettings answer = reportSettingsAnswers.front();
        reportSettingsAnswers.pop_front();
        return answer;
    };
    d.saveTraceFile = [this](QWidget*, const QString& suggested) {
        saveTraceSuggestions.push_back(suggested);
        return next(saveTraceAnswers, unexpectedDialogs);
    };
    d.chooseRecordTime = [this](QWidget*, const QDateTime& start) {
        pickerStarts.push_back(start);
        // Calling an empty std::function throws, so an unset picker is answered as Cancel.
        return pickerAnswer ? pickerAnswer(start) : std::nullopt;
    };
    d.chooseBatch = [this](QWidget*) {
        std::optional<app::BatchRequest> answer;
        if (!batchAnswers.empty()) {
            answer.emplace(std::move(batchAnswers.front()));
            batchAnswers.pop_front();
        }
        return answer;
    };
    d.chooseCableFolder = [this](QWidget*) { return next(cableFolderAnswers, unexpectedDialogs); };
    d.saveCableFile = [this](QWidget*, const QString&) { return next(cableFileAnswers, unexpectedDialogs); };
    d.inform = [this](QWidget*, const QString& title, const QString& message) {
        messages.push_back({title, message, false});
    };
    d.warn = [this](QWidget*, const QString& title, const QString& message) {
        messages.push_back({title, message, true});
    };
    d.reportWritten = [this](QWidget*, const QString& path) {
        messages.push_back({QLatin1String(app::kReportWrittenTitle), app::reportWrittenMessage(path), false});
    };
    d.confirm = [this](QWidget*, const QString&, const QString& message, const QString&) {
        confirmQuestions.push_back(message);
        if (confirmAnswers.empty())
            return true;
        const bool answer = confirmAnswers.front();
        confirmAnswers.pop_front();
        return answer;
    };
    return d;
}

} // namespace apptest
