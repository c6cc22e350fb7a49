/*
 * Finds the trace files behind the names given, reduces each decoded trace to one row of figures,
 * tests the row against limits, and prints rows as CSV or JSON. summarize fills a row and ends
 * with applyThresholds, which sets the fail flags; verdict later turns these flags, or a profile's
 * result, into the text both outputs show. An unset figure stays unset all the way through and
 * prints as an empty cell or null, never as 0. Failed rows carry an error, which verdict puts
 * before everything else.
 */
#include "summary/traceSummary.h"

#include "json/traceJson.h"
#include "sor/fiberEnd.h"
#include "sor/linkEvents.h"
#include "sor/textParts.h"
#include "sor/traceText.h"
#include "text/plainText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace summary {

namespace {

using text::baseName;
using text::trimmed;

namespace fs = std::filesystem;

bool isTraceName(const fs::path& p)
{
    std::string ext = p.extension().string();
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char can hold in a non-ASCII name.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".sor";
}

} // namespace

// `tooLarge` separates a number beyond the limit from text that is no number: both return nullopt,
// but only the first sets it.
std::optional<long long> firstFiberNumber(std::string_view text, bool* tooLarge)
{
    if (tooLarge != nullptr)
        *tooLarge = false;
    // Checked first because from_chars would accept "-5" and would read "12a" as 12.
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    long long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Only digits get this far, so a failure means overflow or a value above kMaxFirstFiberNo.
    if (ec != std::errc() || end != text.data() + text.size() || value > kMaxFirstFiberNo) {
        if (tooLarge != nullptr)
            *tooLarge = true;
        return std::nullopt;
    }
    return value;
}

namespace {

std::string jsonNumberOrNull(const std::optional<double>& value)
{
    // Rounded to three decimals: 0.18349 becomes 0.183.
    return value ? json::jsonNumber(std::round(*value * 1000) / 1000) : "null";
}

} // namespace

// Keeps the order of the arguments, with each folder's traces sorted in its place. A file named
// directly is taken whatever its extension, and a name given twice is listed twice.
TraceList collectTraces(const std::vector<std::string>& arguments, bool recursive)
{
    TraceList list;
    for (const auto& argument : arguments) {
        std::error_code error;
        const fs::path path(argument);
        if (fs::is_directory(path, error)) {
            std::vector<std::string> found;
            const auto visit = [&](const fs::directory_entry& entry) {
                // Has its own error code: `error` controls the loops below, so one unreadable
                // entry would otherwise end the walk through the folder.
                std::error_code e;
                if (entry.is_regular_file(e) && isTraceName(entry.path()))
                    found.push_back(entry.path().string());
            };
            // Both loops advance with increment(error), since ++ would throw when the folder
            // cannot be read further.
            if (recursive)
                for (fs::recursive_directory_iterator it(path, fs::directory_options::skip_permission_denied, error),
                     end;
                     !error && it != end; it.increment(error))
                    visit(*it);
            else
                for (fs::directory_iterator it(path, fs::directory_options::skip_permission_denied, error), end;
                     !error && it != end; it.increment(error))
                    visit(*it);
            // A folder that fails midway is reported here, and the traces found before that are
            // still listed.
            if (error)
                list.unreadable.push_back({argument, error.message()});
            // Directory iteration has no defined order. Sorting keeps the rows, and the fibre
            // numbers counted along them, the same from run to run.
            std::sort(found.begin(), found.end());
            list.files.insert(list.files.end(), found.begin(), found.end());
        } else if (fs::exists(path, error)) {
            list.files.push_back(argument);
        } else {
            list.unreadable.push_back({argument, "No such file or directory"});
        }
    }
    return list;
}

bool SummaryRow::endReflectancePlausible() const
{
    // No stored value counts as plausible, so callers that print yes or no test for the value
    // first.
    return !endReflectance || sor::isPlausibleReflectance(*endReflectance);
}

SummaryRow unreadableRow(const Unreadable& name)
{
    SummaryRow row;
    row.path = name.path;
    row.file = baseName(name.path);
    row.error = name.reason;
    return row;
}

// For a trace that could not be read only the path, the file name and the reason are set.
// Otherwise every figure comes from one record, with the stored or the analysis' events as
// `events` asks.
SummaryRow summarize(const std::string& path, const sor::SorResult& loaded, const Thresholds& thresholds,
                     text::Encoding encoding, const analysis::EventChoice& events, const sor::Cords& cords)
{
    SummaryRow row;
    row.path = path;
    row.file = baseName(path);
    if (loaded.error) {
        // The file column names the trace; the reason need not say it again.
        std::string reason = *loaded.error;
        // For path "a/b.sor", the reason "a/b.sor: too short" becomes "too short". A reason that
        // ends right after the path is fine too: compare accepts a position equal to the length.
        if (reason.starts_with(path))
            reason = trimmed(reason.substr(path.size() + (reason.compare(path.size(), 2, ": ") == 0 ? 2 : 0)));
        row.error = reason;
        return row;
    }
    // The analysis' events replace the trace's in a copy: the caller's record stays as read.
    analysis::ShownEvents shown = analysis::shownEvents(loaded.record, events);
    // Declared out here because `r`, and the event pointers in `parts`, refer into it until the
    // function returns.
    std::optional<sor::OtdrRawData> analysed;
    if (shown.analysedWith) {
        analysed = loaded.record;
        analysis::showEvents(*analysed, std::move(shown));
    }
    const sor::OtdrRawData& r = analysed ? *analysed : loaded.record;
    const text::Encoding codePage = sor::traceCodePage(r, encoding);
    row.fiberNo = trimmed(text::decodeText(r.GeneralParams.FiberID, codePage));
    row.wavelength = trimmed(text::decodeText(r.GeneralParams.OTDRWavelength, codePage));
    if (!r.FixedParams.PulseWidth.empty())
        row.pulseWidth = static_cast<double>(r.FixedParams.PulseWidth.front());
    row.fiberLength = sor::fiberEndMetres(r);
    // A stored total that is not finite is treated as absent, so linkLoss below does not receive
    // it.
    if (r.TotalLoss && std::isfinite(*r.TotalLoss))
        row.totalLoss = r.TotalLoss;
    row.events = r.Events.size();
    const sor::LinkEvents parts = sor::linkEvents(r, cords);
    const analysis::LinkFigures figures = analysis::measureLink(r, cords);
    row.spanStart = figures.span.start;
    row.spanEnd = figures.span.end;
    row.linkLength = figures.length;
    // Chooses between the stored total and the loss measured on the trace; the source is recorded
    // only when there is a value.
    const analysis::LinkLoss loss = analysis::linkLoss(row.totalLoss, figures, cords);
    row.linkLoss = loss.value;
    if (loss.value)
        row.linkLossSource = loss.source;
    for (const sor::OTDREvent* e : parts.link) {
        // The finite test matters most for the first event: a NaN taken as the worst would never
        // be replaced, since comparing with it is always false.
        if (std::isfinite(e->SpliceLoss) && (!row.worstSpliceLoss || e->SpliceLoss > *row.worstSpliceLoss))
            row.worstSpliceLoss = e->SpliceLoss;
        const auto reflectance = sor::measuredReflectance(*e);
        // Nearer to 0 dB is worse, so -35 replaces -50.
        if (reflectance && (!row.worstReflectance || *reflectance > *row.worstReflectance))
            row.worstReflectance = reflectance;
    }
    // Kept even when implausible, so that the outputs can show it with its flag; applyThresholds
    // does not judge such a value.
    if (parts.end && parts.end->RefLoss && std::isfinite(*parts.end->RefLoss))
        row.endReflectance = parts.end->RefLoss;
    applyThresholds(row, thresholds);
    return row;
}

// Sets all four flags afresh, so it can run again after a row's figures change, as summarizePair
// does. A missing limit or figure never fails, and a value equal to its limit passes.
void applyThresholds(SummaryRow& row, const Thresholds& thresholds)
{
    row.spliceFails =
        thresholds.maxSpliceLoss && row.worstSpliceLoss && *row.worstSpliceLoss > *thresholds.maxSpliceLoss;
    row.reflectanceFails =
        thresholds.maxReflectance && row.worstReflectance && *row.worstReflectance > *thresholds.maxReflectance;
    row.endReflectanceFails = thresholds.maxEndReflectance && row.endReflectance && row.endReflectancePlausible() &&
                              *row.endReflectance > *thresholds.maxEndReflectance;
    // The link's loss as the page prints it: a stored total the trace plainly contradicts passes nothing.
    const std::optional<double> loss = row.linkLoss ? row.linkLoss : row.totalLoss;
    // With a limit of 3.0 dB, 3.0 passes and 3.1 fails. The stored total is used only when the row
    // has no link loss.
    row.totalLossFails = thresholds.maxTotalLoss && loss && *loss > *thresholds.maxTotalLoss;
}

// Takes figures already measured, so a caller that has them need not measure the link again. They
// should come from the same record and cords.
profile::TraceFacts linkFacts(const sor::OtdrRawData& record, text::Encoding encoding, const sor::Cords& cords,
                              const analysis::LinkFigures& figures)
{
    profile::TraceFacts facts = profile::traceFacts(record, encoding, cords);
    const std::optional<double> stored =
        record.TotalLoss && std::isfinite(*record.TotalLoss) ? record.TotalLoss : std::nullopt;
    // The same choice summarize makes, so the facts and the row agree on the loss.
    facts.totalLoss = analysis::linkLoss(stored, figures, cords).value;
    return facts;
}

profile::TraceFacts linkFacts(const sor::OtdrRawData& record, text::Encoding encoding, const sor::Cords& cords)
{
    return linkFacts(record, encoding, cords, analysis::measureLink(record, cords));
}

// The first that applies decides: the error, then the profile's result, then the free limits.
// Empty text means that nothing was judged, which is not a pass.
std::string verdict(const SummaryRow& row, const Thresholds& thresholds)
{
    if (row.error)
        return "failed: " + *row.error;
    if (row.profileResult) {
        // withFreeLimits does not carry the end reflectance limit into the profile, so it is added
        // here: "pass" becomes "fail: end reflectance", and a failing result gets "; end
        // reflectance" appended.
        if (!row.endReflectanceFails)
            return *row.profileResult;
        return *row.profileResult == "pass" ? "fail: end reflectance" : *row.profileResult + "; end reflectance";
    }
    if (!thresholds.any())
        return {};
    std::string over;
    // Joins the failed checks with commas, as in "fail: splice loss, total loss".
    const auto add = [&over](bool fails, const char* what) {
        if (fails)
            over += (over.empty() ? "" : ", ") + std::string(what);
    };
    add(row.spliceFails, "splice loss");
    add(row.reflectanceFails, "reflectance");
    add(row.totalLossFails, "total loss");
    add(row.endReflectanceFails, "end reflectance");
    return over.empty() ? "pass" : "fail: " + over;
}

std::string csvField(const std::string& cell)
{
    // A spreadsheet would read a cell starting with one of these as a formula; the apostrophe
    // makes it text, so "-5" becomes "'-5". Numeric columns do not pass through here, and negative
    // reflectances stay numbers.
    std::string text =
        !cell.empty() && std::string_view("=+-@\t\r").find(cell.front()) != std::string_view::npos ? "'" + cell : cell;
    // A cell with a comma, quote or line break is wrapped in quotes and its own quotes are
    // doubled: a"b,c becomes "a""b,c".
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

std::string number2(const std::optional<double>& value)
{
    if (!value || !std::isfinite(*value))
        return {};
    // snprintf cuts off a number too long for the buffer instead of writing past it.
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", *value);
    return text;
}

namespace {

std::string lossSource(const SummaryRow& row)
{
    return row.linkLossSource ? std::string(analysis::lossSourceName(*row.linkLossSource)) : std::string();
}

// [{"check", "position_m", "value", "limit", "text"}]: what a customer can check, one by one.
std::string failuresJson(const std::vector<profile::TraceVerdict::Failure>& failures)
{
    std::string out = "[";
    // `out` holds just the bracket before the first failure, so a size above 1 means a comma is
    // due.
    for (const auto& f : failures)
        out += (out.size() > 1 ? "," : "") + std::string("{\"check\":") + json::jsonString(f.check) +
               ",\"position_m\":" + jsonNumberOrNull(f.position) + ",\"value\":" + jsonNumberOrNull(f.value) +
               ",\"limit\":" + jsonNumberOrNull(f.limit) + ",\"text\":" + json::jsonString(f.text) + "}";
    return out + "]";
}

std::string joinedWarnings(const std::vector<std::string>& warnings)
{
    std::string out;
    for (const std::string& w : warnings)
        out += (out.empty() ? "" : "; ") + w;
    return out;
}

} // namespace

std::string summaryCsv(const std::vector<SummaryRow>& rows, const Thresholds& thresholds)
{
    // The cells below are joined by position: a column added here needs its cell at the same place
    // in the row expression.
    std::string out = "file,fiber,wavelength_nm,pulse_width_ns,fiber_length_m,total_loss_db,events,"
                      "worst_splice_loss_db,worst_reflectance_db,end_reflectance_db,end_reflectance_plausible,"
                      "span_start_m,span_end_m,link_length_m,link_loss_db,link_loss_source,result,bends,warnings\n";
    for (const auto& row : rows) {
        // A failed row's event count is a mere default, so its cell is left empty.
        const bool ok = !row.error;
        out += csvField(sor::bytesAsUtf8(row.file)) + ',' + csvField(row.fiberNo) + ',' + csvField(row.wavelength) +
               ',' + number2(row.pulseWidth) + ',' + number2(row.fiberLength) + ',' + number2(row.totalLoss) + ',' +
               (ok ? std::to_string(row.events) : std::string()) + ',' + number2(row.worstSpliceLoss) + ',' +
               number2(row.worstReflectance) + ',' + number2(row.endReflectance) + ',' +
               (row.endReflectance ? row.endReflectancePlausible() ? "yes" : "no" : "") + ',' + number2(row.spanStart) +
               ',' + number2(row.spanEnd) + ',' + number2(row.linkLength) + ',' + number2(row.linkLoss) + ',' +
               lossSource(row) + ',' + csvField(verdict(row, thresholds)) + ',' +
               (row.bends ? std::to_string(*row.bends) : std::string()) + ',' + csvField(joinedWarnings(row.warnings)) +
               '\n';
    }
    return out;
}

std::string summaryJson(const std::vector<SummaryRow>& rows, const Thresholds& thresholds)
{
    std::string out = "[";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        out += i == 0 ? "\n" : ",\n";
        out += "{\"file\":" + json::jsonString(row.file) + ",\"path\":" + json::jsonString(row.path);
        // Only pairs have these two keys, and they come before the error test so that a failed
        // pair still names its other end.
        if (row.otherEnd) {
            out += ",\"other_end\":" + json::jsonString(*row.otherEnd) + ",\"warnings\":[";
            for (std::size_t w = 0; w < row.warnings.size(); ++w)
                out += (w == 0 ? "" : ",") + json::jsonString(row.warnings[w]);
            out += ']';
        }
        // A failed row closes its object here, without any of the measurement keys.
        if (row.error) {
            out += ",\"error\":" + json::jsonString(*row.error) +
                   ",\"result\":" + json::jsonString(verdict(row, thresholds)) + "}";
            continue;
        }
        out +=
            ",\"fiber\":" + json::jsonString(row.fiberNo) + ",\"wavelength_nm\":" + json::jsonString(row.wavelength) +
            ",\"pulse_width_ns\":" + jsonNumberOrNull(row.pulseWidth) +
            ",\"fiber_length_m\":" + jsonNumberOrNull(row.fiberLength) +
            ",\"total_loss_db\":" + jsonNumberOrNull(row.totalLoss) + ",\"events\":" + std::to_string(row.events) +
            ",\"worst_splice_loss_db\":" + jsonNumberOrNull(row.worstSpliceLoss) +
            ",\"worst_reflectance_db\":" + jsonNumberOrNull(row.worstReflectance) +
            ",\"end_reflectance_db\":" + jsonNumberOrNull(row.endReflectance) + ",\"end_reflectance_plausible\":" +
            (row.endReflectance ? row.endReflectancePlausible() ? "true" : "false" : "null") +
            ",\"span_start_m\":" + jsonNumberOrNull(row.spanStart) +
            ",\"span_end_m\":" + jsonNumberOrNull(row.spanEnd) +
            ",\"link_length_m\":" + jsonNumberOrNull(row.linkLength) +
            ",\"link_loss_db\":" + jsonNumberOrNull(row.linkLoss) +
            ",\"link_loss_source\":" + (row.linkLossSource ? json::jsonString(lossSource(row)) : std::string("null")) +
            ",\"failures\":" + failuresJson(row.failures) +
            ",\"result\":" + json::jsonString(verdict(row, thresholds)) +
            ",\"bends\":" + (row.bends ? std::to_string(*row.bends) : std::string("null")) + "}";
    }
    // No rows give "[]" on one line; otherwise the bracket goes on its own line after the last
    // object.
    out += rows.empty() ? "]\n" : "\n]\n";
    return out;
}

} // namespace summary
