// A trace's report page, the one road from a trace and the texts to the page that
// the single report, the batch, the window and the benchmarks all take.
#pragma once

#include "form/traceForm.h"
#include "report/report.h"
#include "sor/otdrRawData.h"
#include "text/codePage.h"

#include <QImage>
#include <QString>

#include <optional>
#include <string>

namespace batch {

// The texts a trace's report prints: the given ones (title, project, customer, ...)
// with the trace's own values in the fields that describe the trace. A given fibre
// number stays; without one the trace's fibre id is printed.
form::FormTexts textsForTrace(const sor::OtdrRawData& record, form::FormTexts given, text::Encoding encoding);

struct PageResult {
    std::optional<report::ReportPage> page;
    std::optional<std::string> error;
};

// The report page of `record` with `texts` as they are to be printed, its events,
// and its plot: `shownPlot` when given (the window's), otherwise drawn here.
// `recordTime` (record-time format) replaces the trace's own acquisition time.
PageResult reportPage(const sor::OtdrRawData& record, const form::FormTexts& texts,
                      const std::optional<QString>& recordTime, text::Encoding encoding,
                      const QImage* shownPlot = nullptr);

} // namespace batch
