/*
 * Turns a measured Cable into text, as one JSON document or as CSV. cableJson writes the joints of
 * every table first and then every fibre, while cableCsv walks the tables, writes the fibres each
 * one indexes, and ends with the traces that could not be read. Both rely on the Cable being
 * consistent: a table's stats run parallel to its joints, and a fibre's losses follow the joints
 * of its own table in the same order. Nothing here computes a loss or a statistic.
 */
#include "cable/cableOutput.h"

#include "json/jsonWriter.h"
#include "sor/textParts.h"
#include "summary/traceSummary.h"

#include <cmath>
#include <cstdio>

namespace cable {

namespace {

// A value that is not finite gives an empty cell, not the text "nan" or "inf"; 0.0456 gives
// "0.046".
std::string number3(double value)
{
    if (!std::isfinite(value))
        return {};
    char text[48];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

std::string metres1(double value)
{
    if (!std::isfinite(value))
        return {};
    char text[48];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// An empty list gives an empty string, so the CSV cell stays blank; two parts a and b give "a; b".
std::string joined(const std::vector<std::string>& parts)
{
    std::string out;
    for (const std::string& p : parts)
        out += (out.empty() ? "" : "; ") + p;
    return out;
}

// NaN and infinity have no form in JSON, so such a value is treated as if there were none.
std::optional<double> finite(const std::optional<double>& v)
{
    return v && std::isfinite(*v) ? v : std::nullopt;
}

void jointsJson(json::Json& j, const Cable& cable)
{
    j.key("Joints");
    j.open('[');
    for (const Table& t : cable.tables)
        for (std::size_t k = 0; k < t.joints.size(); ++k) {
            j.open('{');
            j.field("Position", t.joints[k]);
            j.key("Wavelength");
            j.raw(t.wavelength ? json::jsonInt(*t.wavelength) : "null");
            // Indexed with the joint's own k, so stats must hold an entry for each joint.
            const JointStats& s = t.stats[k];
            j.field("Fibres", static_cast<std::int64_t>(s.values));
            j.field("Mean", finite(s.mean));
            j.field("Worst", finite(s.worst));
            j.field("Deviation", finite(s.deviation));
            j.close('}');
        }
    j.close(']');
}

void lossJson(json::Json& j, const JointLoss& l, bool judged)
{
    j.open('{');
    j.field("Position", l.position);
    j.field("Loss", finite(l.loss));
    j.key("Found");
    j.raw(l.found ? "true" : "false");
    j.key("Bend");
    j.raw(l.bend ? "true" : "false");
    // Without a limit "Fails" is left out altogether, because a false there would read as a pass.
    if (judged) {
        j.key("Fails");
        j.raw(l.fails ? "true" : "false");
    }
    if (l.reason)
        j.field("Reason", *l.reason);
    j.close('}');
}

void fibreJson(json::Json& j, const Fibre& f, bool judged)
{
    j.open('{');
    j.field("File", sor::bytesAsUtf8(f.row.file));
    j.field("Fiber", f.row.fiberNo);
    j.key("Wavelength");
    j.raw(f.wavelength ? json::jsonInt(*f.wavelength) : "null");
    j.key("Losses");
    j.open('[');
    for (const JointLoss& l : f.losses)
        lossJson(j, l, judged);
    j.close(']');
    j.key("Extra");
    j.open('[');
    for (const Extra& e : f.extra) {
        j.open('{');
        j.field("Position", e.position);
        j.field("Loss", e.loss);
        j.field("Kind", e.kind);
        j.key("Bend");
        j.raw(e.bend ? "true" : "false");
        j.close('}');
    }
    j.close(']');
    if (f.row.error)
        j.field("Error", *f.row.error);
    j.close('}');
}

std::vector<std::string> csvRow(const Fibre& f)
{
    // The cells must line up with the headers cableCsv writes: three leading ones, one per loss,
    // then three of notes. A missing loss still adds an empty cell, or the later columns would
    // shift left.
    std::vector<std::string> cells = {summary::csvField(sor::bytesAsUtf8(f.row.file)), summary::csvField(f.row.fiberNo),
                                      f.wavelength ? std::to_string(*f.wavelength) : std::string()};
    std::vector<std::string> measured;
    std::vector<std::string> none;
    for (const JointLoss& l : f.losses) {
        cells.push_back(l.loss ? number3(*l.loss) : std::string());
        // Plain CSV has no way to mark a number, so the positions of measured losses are listed in
        // a column of their own.
        if (l.loss && !l.found)
            measured.push_back(metres1(l.position) + " m");
        if (l.reason)
            none.push_back(metres1(l.position) + " m: " + *l.reason);
    }
    std::vector<std::string> extra;
    for (const Extra& e : f.extra)
        extra.push_back(metres1(e.position) + " m " + number3(e.loss) + " dB " + e.kind + (e.bend ? " (bend)" : ""));
    // An unreadable trace gives its reason in the same column as the joints without a value.
    if (f.row.error)
        none.push_back(*f.row.error);
    cells.push_back(summary::csvField(joined(measured)));
    cells.push_back(summary::csvField(joined(none)));
    cells.push_back(summary::csvField(joined(extra)));
    return cells;
}

} // namespace

std::string jointTitle(double position)
{
    return profile::metresText(position);
}

std::string wavelengthTitle(const std::optional<int>& wavelength)
{
    return wavelength ? std::to_string(*wavelength) + " nm" : std::string("no wavelength");
}

std::string cableJson(const Cable& cable)
{
    json::Json j;
    j.open('{');
    jointsJson(j, cable);
    j.key("Fibres");
    j.open('[');
    for (const Fibre& f : cable.fibres)
        fibreJson(j, f, cable.limit.has_value());
    j.close(']');
    j.close('}');
    return j.out + "\n";
}

std::string cableCsv(const Cable& cable)
{
    std::string out;
    // Joins the cells as they are, so any cell that may hold a comma or a quote has to go through
    // csvField beforehand.
    const auto line = [&out](const std::vector<std::string>& cells) {
        for (std::size_t i = 0; i < cells.size(); ++i)
            out += (i == 0 ? "" : ",") + cells[i];
        out += '\n';
    };
    for (std::size_t n = 0; n < cable.tables.size(); ++n) {
        const Table& t = cable.tables[n];
        if (n > 0)
            out += '\n';
        std::vector<std::string> header = {"File", "Fiber", "Wavelength [nm]"};
        // metres1 is used and not jointTitle, whose "1,234.5 m" has a comma that would split this
        // unquoted header into two columns.
        for (const double p : t.joints)
            header.push_back(metres1(p) + " m [dB]");
        header.insert(header.end(), {"Measured", "No value", "Extra"});
        line(header);
        for (const std::size_t i : t.fibres)
            line(csvRow(cable.fibres[i]));
    }
    // The traces that could not be read belong to no table: they follow, with the reason.
    bool first = true;
    for (const Fibre& f : cable.fibres) {
        if (!f.row.error)
            continue;
        if (first && !cable.tables.empty())
            out += '\n';
        // Written once, before the first such trace. It has no joint columns, so it matches csvRow
        // only for a fibre with no losses.
        if (first)
            line({"File", "Fiber", "Wavelength [nm]", "Measured", "No value", "Extra"});
        first = false;
        line(csvRow(f));
    }
    return out;
}

} // namespace cable
