#include "batch/reportPage.h"

#include "plot/plot.h"

#include <cstdio>

namespace batch {

form::FormTexts textsForTrace(const sor::OtdrRawData& record, form::FormTexts given, text::Encoding encoding)
{
    const form::TraceFormValues values = form::formValuesFromTrace(record, encoding);
    form::applyTraceValues(given, values);
    if (given.fiberNo.isEmpty())
        given.fiberNo = form::textFromBytes(record.GeneralParams.FiberID, values.codePage).trimmed();
    return given;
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
    const std::string note = shown.analysedWith ? analysedEventsNote(*shown.analysedWith) : std::string();
    analysis::showEvents(record, std::move(shown));
    return note;
}

PageResult reportPage(const sor::OtdrRawData& record, const form::FormTexts& texts,
                      const std::optional<QString>& recordTime, text::Encoding encoding, const QImage* shownPlot,
                      const std::string& eventsNote)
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
        plot::PlotResult plot = plot::drawPlot(record);
        if (plot.error) {
            result.error = "Failed rendering graph: " + *plot.error;
            return result;
        }
        drawn = std::move(plot.image);
    }
    result.page =
        report::ReportPage{form::reportTexts(texts), report::encodeForPage(shownPlot != nullptr ? *shownPlot : drawn),
                           form::eventRowsFromTrace(record, encoding), *time, eventsNote};
    return result;
}

} // namespace batch
