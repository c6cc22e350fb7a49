/*
 * Keeps the record as read and, beside it, a rescaled one only while the shown IOR differs.
 * Opening a trace replaces the whole state before listeners are told.
 */
#include "app/traceSession.h"

#include <utility>

namespace app {

TraceSession::TraceSession(QObject* parent) : QObject(parent) {}

const sor::OtdrRawData* TraceSession::shown() const
{
    if (rescaled_)
        return &*rescaled_;
    return stored();
}

void TraceSession::open(std::string path, sor::OtdrRawData record, std::vector<sor::Warning> warnings,
                        const form::TraceFormValues& values)
{
    path_ = std::move(path);
    stored_ = std::move(record);
    rescaled_.reset();
    warnings_ = std::move(warnings);
    given_ = values;
    shownTexts_ = values;
    // Rows of the previous trace must not outlive it; they stay empty until setEventRows is
    // called.
    eventRows_.clear();
    emit opened();
}

void TraceSession::setShown(sor::OtdrRawData scaled)
{
    if (!stored_)
        return;
    // Going back to the stored IOR drops the copy, so shown() returns the stored record again.
    if (scaled.FixedParams.IOR == stored_->FixedParams.IOR)
        rescaled_.reset();
    else
        rescaled_ = std::move(scaled);
}

void TraceSession::setGivenScale(const QString& fiberLength, const QString& scanRange)
{
    given_.fiberLength = fiberLength;
    given_.scanRange = scanRange;
}

void TraceSession::setShownTexts(const form::TraceFormValues& values)
{
    shownTexts_ = values;
}

void TraceSession::setEventRows(std::vector<report::EventRow> rows)
{
    eventRows_ = std::move(rows);
}

} // namespace app
