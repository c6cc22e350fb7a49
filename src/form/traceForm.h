// What opening a trace puts into the form and the report: the eight form values,
// the event rows, and the record-time text format shared by the form, the picker
// and the report.
#pragma once

#include "report/report.h"
#include "sor/otdrRawData.h"
#include "text/codePage.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace form {

// The form entries that opening a trace fills, as the form shows them: the fibre
// number (the trace's fibre id), the cable id, wavelength (nm, as stored), IOR ("%f"), first pulse
// width (ns), the fibre type's display name, the locations, the fibre length (nearest
// end-of-fibre event in metres, two decimals; "" without one), and the texts the form
// does not show, total loss and ORL ("%.2f dB" of a non-zero value) and scan range (metres);
// then the comment, which only the window puts into its form.
struct TraceFormValues {
#define TRACELUME_DECLARE(name) QString name;
    TRACELUME_TRACE_TEXTS(TRACELUME_DECLARE)
#undef TRACELUME_DECLARE
    QString recordTime; // acquisition time in the local zone, record-time format
    // The window fills the remarks from the file too; the batch and tracelume-cli
    // take them from their options.
    QString remarks;                                       // the stored comment, trimmed
    text::Encoding codePage = text::Encoding::Windows1252; // what the texts that are not UTF-8 were read in
};

// `encoding` reads the texts that are not UTF-8; Automatic guesses it from all of the
// trace's texts together.
TraceFormValues formValuesFromTrace(const sor::OtdrRawData& record,
                                    text::Encoding encoding = text::Encoding::Automatic);

// Every form text the report prints, as the form holds them.
struct FormTexts {
#define TRACELUME_DECLARE(name) QString name;
    TRACELUME_REPORT_TEXTS(TRACELUME_DECLARE)
#undef TRACELUME_DECLARE
};

// Puts the values opening a trace gives into the form's texts; the others stay.
void applyTraceValues(FormTexts& texts, const TraceFormValues& values);

// The report's texts from the form's: the one mapping from the form to the page.
report::ReportTexts reportTexts(const FormTexts& form);

// One row per key event, sorted by event number.
std::vector<report::EventRow> eventRowsFromTrace(const sor::OtdrRawData& record,
                                                 text::Encoding encoding = text::Encoding::Automatic);

// Stored text bytes as shown to the user: valid UTF-8 as its characters, any other
// text read in `codePage`.
QString textFromBytes(const std::string& bytes, text::Encoding codePage = text::Encoding::Windows1252);

// "YYYY/MM/DD HH:MM", the wall-clock digits of `time`.
inline constexpr char kRecordTimePlaceholder[] = "0000/00/00 00:00";
QString formatRecordTime(const QDateTime& time);
// The trace's acquisition time in the local zone, record-time format; "" when it stores none.
QString traceRecordTime(const sor::OtdrRawData& record);

// Strict reading of the record-time format: four-digit year, two-digit month and
// day that exist, hour in one or two digits (0-23), two-digit minute, nothing more.
// The result carries the same digits in UTC.
std::optional<QDateTime> parseRecordTime(const QString& text);

} // namespace form
