#include "batch/reportPage.h"

#include "sor/traceText.h"

#include <cstdio>
#include <filesystem>

namespace batch {

form::FormTexts textsForTrace(const sor::OtdrRawData& record, form::FormTexts given, text::Encoding encoding)
{
    const QString typedFiberNo = given.fiberNo;
    const form::TraceFormValues values = form::formValuesFromTrace(record, encoding);
    form::applyTraceValues(given, values);
    if (!typedFiberNo.isEmpty())
        given.fiberNo = typedFiberNo;
    // Remarks not given are the trace's own comment, as the window shows them.
    if (given.remarks.isEmpty())
        given.remarks = values.remarks;
    return given;
}

report::PageFooter pageFooter(const sor::OtdrRawData& record, text::Encoding encoding)
{
    const text::Encoding codePage = sor::traceCodePage(record, encoding);
    const auto text = [codePage](const std::string& bytes) {
        return form::textFromBytes(bytes, codePage).trimmed().toStdString();
    };
    const sor::SupParam& s = record.SupplierParams;
    report::PageFooter footer;
    footer.fileName = text(std::filesystem::path(record.FileName).filename().string());
    footer.instrument = report::instrumentText(text(s.OTDRSupplier), text(s.OTDRName), text(s.OTDRsn),
                                               text(s.OTDRModuleName), text(s.OTDRModuleSN));
    footer.operatorName = text(record.GeneralParams.Operator);
    return footer;
}

std::string analysedEventsNote(const analysis::Thresholds& thresholds)
{
    char text[256];
    std::snprintf(text, sizeof text,
                  "Events found by Tracelume's analysis of the trace (thresholds: splice loss %.2f dB, reflectance "
                  "%.1f dB, end of fibre %.1f dB).",
                  thresholds.spliceLoss, thresholds.reflectance, thresholds.endOfFiber);
    return text;
}

std::string showChosenEvents(sor::OtdrRawData& record, const analysis::EventChoice& choice)
{
    analysis::ShownEvents shown = analysis::shownEvents(record, choice);
    std::string note = shown.analysedWith ? analysedEventsNote(*shown.analysedWith) : std::string();
    analysis::showEvents(record, std::move(shown));
    return note;
}

PageResult reportPage(const sor::OtdrRawData& record, const form::FormTexts& texts,
                      const std::optional<QString>& recordTime, text::Encoding encoding, plot::PlotRange range,
                      const QImage* shownPlot, const std::string& eventsNote)
{
    PageResult result;
    const QString timeText = recordTime ? *recordTime : form::traceRecordTime(record);
    const auto time = form::parseRecordTime(timeText);
    if (!time) {
        result.error = recordTime
                           ? "the record time \"" + recordTime->toStdString() + "\" is not in the form YYYY/MM/DD HH:MM"
                           : std::string("the trace has no record time");
        return result;
    }
    QImage drawn;
    if (shownPlot == nullptr) {
        plot::PlotResult plot = plot::drawPlot(record, plot::DistanceUnit::Auto, range, kPagePlotDpi);
        if (plot.error) {
            result.error = "Failed rendering graph: " + *plot.error;
            return result;
        }
        drawn = std::move(plot.image);
    }
    result.page = report::ReportPage{form::reportTexts(texts),
                                     report::encodeForPage(shownPlot != nullptr ? *shownPlot : drawn),
                                     form::eventRowsFromTrace(record, encoding),
                                     *time,
                                     pageFooter(record, encoding),
                                     eventsNote,
                                     {},
                                     {}};
    return result;
}

} // namespace batch
