/*
 * Turns a decoded trace into the texts and event rows that the form and report show, and handles
 * the record-time format. formValuesFromTrace gathers the values, applyTraceValues copies the
 * shared ones into the form's texts, and reportTexts converts those to UTF-8 for the page. The
 * copying functions expand name lists defined elsewhere, so a name added to a list must exist in
 * both structs it is copied between.
 */
#include "form/traceForm.h"

#include "fiber/fiberTypes.h"
#include "sor/fiberEnd.h"
#include "sor/linkEvents.h"
#include "sor/metres.h"
#include "sor/traceText.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace form {

QString textFromBytes(const std::string& bytes, text::Encoding codePage)
{
    return QString::fromStdString(text::decodeText(bytes, codePage));
}

TraceFormValues formValuesFromTrace(const sor::OtdrRawData& record, text::Encoding encoding)
{
    const sor::FixInfo& f = record.FixedParams;
    TraceFormValues v;
    // Resolved once and kept in the result, so that all texts of the trace are read in the same
    // code page.
    v.codePage = sor::traceCodePage(record, encoding);
    v.fiberNo = textFromBytes(record.GeneralParams.FiberID, v.codePage).trimmed();
    v.cableId = textFromBytes(record.GeneralParams.CableID, v.codePage).trimmed();
    v.wavelength = textFromBytes(record.GeneralParams.OTDRWavelength, v.codePage);
    v.ior = QString::asprintf("%f", f.IOR);
    // A trace without pulse widths leaves the fields that need the first one empty.
    if (!f.PulseWidth.empty())
        v.pulseWidth = QString::number(f.PulseWidth.front());
    // The name is looked up with the raw stored bytes and decoded afterwards, so an unknown code
    // inside the fallback name is decoded as well.
    v.fiberType = textFromBytes(fiber::FiberTypeName(record.GeneralParams.FiberType), v.codePage);
    v.locationStart = textFromBytes(record.GeneralParams.LocationA, v.codePage);
    v.locationEnd = textFromBytes(record.GeneralParams.LocationB, v.codePage);
    // The fibre's length is where it ends, not how far the instrument looked.
    if (const auto end = sor::fiberEndMetres(record))
        v.fiberLength = QString::asprintf("%.2f", *end);
    if (const auto range = sor::scanRangeMetres(f))
        v.scanRange = QString::asprintf("%.2f", *range);
    v.recordTime = traceRecordTime(record);
    v.remarks = textFromBytes(record.GeneralParams.Comment, v.codePage).trimmed();
    // A missing or non-finite loss leaves the text empty, so "nan dB" is never shown.
    if (record.TotalLoss && std::isfinite(*record.TotalLoss))
        v.totalLoss = QString::asprintf("%.2f dB", *record.TotalLoss);
    if (record.ORL && std::isfinite(*record.ORL))
        v.orl = QString::asprintf("%.2f dB", *record.ORL);
    return v;
}

std::vector<report::EventRow> eventRowsFromTrace(const sor::OtdrRawData& record, text::Encoding encoding)
{
    const text::Encoding codePage = sor::traceCodePage(record, encoding);
    std::vector<report::EventRow> rows;
    rows.reserve(record.Events.size());
    // The sixth value marks a reflectance that is present and finite but implausible. A missing or
    // non-finite one is not marked.
    for (const auto& [number, e] : record.Events)
        rows.push_back({e.EventNumber, text::decodeText(e.EventType, codePage), sor::eventMetres(e), e.SpliceLoss,
                        e.RefLoss, e.RefLoss && std::isfinite(*e.RefLoss) && !sor::isPlausibleReflectance(*e.RefLoss),
                        sor::isGhost(e)});
    // Sorted by the event's own number, which need not follow the order of the container's keys.
    // Rows with equal numbers may come out in either order.
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.No < b.No; });
    return rows;
}

void applyTraceValues(FormTexts& texts, const TraceFormValues& values)
{
#define TRACELUME_COPY(name) texts.name = values.name;
    TRACELUME_TRACE_TEXTS(TRACELUME_COPY)
#undef TRACELUME_COPY
}

report::ReportTexts reportTexts(const FormTexts& form)
{
    report::ReportTexts t;
#define TRACELUME_COPY(name) t.name = form.name.toStdString();
    TRACELUME_REPORT_TEXTS(TRACELUME_COPY)
#undef TRACELUME_COPY
    return t;
}

QString traceRecordTime(const sor::OtdrRawData& record)
{
    const auto& stored = record.FixedParams.DateTime;
    // Stored as seconds since the epoch and shown in the system's zone, so the same trace can read
    // differently on computers in different zones.
    return stored ? formatRecordTime(QDateTime::fromSecsSinceEpoch(*stored, QTimeZone::systemTimeZone())) : QString();
}

QString formatRecordTime(const QDateTime& time)
{
    const QDate d = time.date();
    const QTime t = time.time();
    // Prints the digits of whatever zone `time` carries, without converting, so a value from
    // parseRecordTime comes back with the same date and time.
    return QString::asprintf("%04d/%02d/%02d %02d:%02d", d.year(), d.month(), d.day(), t.hour(), t.minute());
}

std::optional<QDateTime> parseRecordTime(const QString& text)
{
    static const QRegularExpression shape(QStringLiteral("^([0-9]{4})/([0-9]{2})/([0-9]{2}) ([0-9]{1,2}):([0-9]{2})$"));
    const auto m = shape.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const int hour = m.captured(4).toInt();
    const int minute = m.captured(5).toInt();
    // The pattern only counts digits, so "2023/02/29 10:00" and "2024/01/01 25:00" get this far
    // and are refused here.
    if (!date.isValid() || hour > 23 || minute > 59)
        return std::nullopt;
    // UTC has no daylight-saving gaps, so each valid hour keeps its digits: "2024/03/05 9:07"
    // becomes 09:07 that day. It is a carrier for the digits, not the true instant.
    return QDateTime(date, QTime(hour, minute), Qt::UTC);
}

} // namespace form
