// The open trace, once: the file it came from, the record as read and as shown at the
// form's IOR, the reader's warnings, what it gave the form, and the event rows of the
// report. The workflows and widgets read the trace here; none keeps a copy of it.
#pragma once

#include "form/traceForm.h"
#include "report/report.h"
#include "sor/otdrRawData.h"

#include <QObject>

#include <optional>
#include <string>
#include <vector>

namespace app {

class TraceSession : public QObject {
    Q_OBJECT
public:
    explicit TraceSession(QObject* parent = nullptr);

    bool isOpen() const { return stored_.has_value(); }
    // The trace's file as the file system's bytes; "" before any trace.
    const std::string& path() const { return path_; }
    // As read, with its file's bytes (which a save copies); nullptr before any trace.
    const sor::OtdrRawData* stored() const { return stored_ ? &*stored_ : nullptr; }
    // As shown: the stored trace at the form's IOR (the stored record itself at its own
    // IOR); nullptr before any trace.
    const sor::OtdrRawData* shown() const;
    const std::vector<sor::Warning>& warnings() const { return warnings_; }
    // What the trace gave the form when it opened; the fibre length and scan range follow the IOR.
    const form::TraceFormValues& given() const { return given_; }
    // The trace's values as the form shows them now: in the chosen code page, at the form's
    // IOR. An entry that still holds its value here was not typed by the user.
    const form::TraceFormValues& shownTexts() const { return shownTexts_; }
    // The rows of the report's event list, in the chosen code page and at the form's IOR.
    const std::vector<report::EventRow>& eventRows() const { return eventRows_; }

    // Takes the trace read from `path` (with its file's bytes) in place of the open one.
    void open(std::string path, sor::OtdrRawData record, std::vector<sor::Warning> warnings,
              const form::TraceFormValues& values);
    // The stored trace at another group index: `scaled` is what form::withGroupIndex made of it.
    void setShown(sor::OtdrRawData scaled);
    // The fibre length and scan range at the IOR now shown.
    void setGivenScale(const QString& fiberLength, const QString& scanRange);
    void setShownTexts(const form::TraceFormValues& values);
    void setEventRows(std::vector<report::EventRow> rows);

signals:
    // Another trace is open; its form values are shown after this, its event rows drawn.
    void opened();

private:
    std::string path_;
    std::optional<sor::OtdrRawData> stored_;
    std::optional<sor::OtdrRawData> rescaled_; // none while the IOR is the stored one
    std::vector<sor::Warning> warnings_;
    form::TraceFormValues given_;
    form::TraceFormValues shownTexts_;
    std::vector<report::EventRow> eventRows_;
};

} // namespace app
