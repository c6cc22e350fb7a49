/*
 * Turns the traces of a batch into a cable measurement and draws it as PDF tables. batchCable
 * filters the loaded traces and hands them to cable::measureCable; drawCablePage then walks the
 * resulting tables, one section title per wavelength, and builds the loss and statistics tables
 * from them. The helpers in between only format: they read the measured cable and change nothing
 * in it. cablePageTexts gives the page's title and the fibre names without drawing.
 */
#include "batch/cablePage.h"

#include "batch/batch.h"
#include "cable/cableOutput.h"
#include "report/summaryTable.h"

#include <cmath>
#include <cstdio>

namespace batch {

namespace {

// Joint columns a table holds side by side; more run on in another table.
constexpr std::size_t kJointsPerTable = 10;

std::string number3(const std::optional<double>& value)
{
    // A missing value and a NaN or infinity both print as "-", so neither reaches the number
    // format.
    if (!value || !std::isfinite(*value))
        return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", *value);
    return text;
}

// The suffixes add up: a loss of 0.1234 with found false and bend true gives "0.123* B". Their
// meaning is printed by the note in lossTables, so the two must change together.
std::string cellText(const cable::JointLoss& l)
{
    if (!l.loss)
        return "n/a";
    return number3(l.loss) + (l.found ? "" : "*") + (l.bend ? " B" : "");
}

// A fibre without a number goes by its file, so its row can still be told apart.
std::string fibreName(const cable::Fibre& f)
{
    return f.row.fiberNo.empty() ? f.row.file : f.row.fiberNo;
}

// The fibres' losses at joints [first, last) of the table.
report::SummaryTable lossTable(const cable::Cable& cable, const cable::Table& t, std::size_t first, std::size_t last)
{
    report::SummaryTable table;
    table.columns.push_back({"Fiber", 24, pdf::Align::Left});
    for (std::size_t j = first; j < last; ++j)
        table.columns.push_back({cable::jointTitle(t.joints[j]) + " [dB]", 18, pdf::Align::Right});
    table.columns.push_back({"Own events", 18, pdf::Align::Right});
    for (const std::size_t i : t.fibres) {
        const cable::Fibre& f = cable.fibres[i];
        std::vector<std::string> cells = {fibreName(f)};
        // Runs parallel to cells, starting with the fibre name: each push to one needs a push to
        // the other, or the marks land on the wrong columns.
        std::vector<bool> marked = {false};
        for (std::size_t j = first; j < last && j < f.losses.size(); ++j) {
            cells.push_back(cellText(f.losses[j]));
            marked.push_back(f.losses[j].fails);
        }
        // Counts the fibre's extra entries, whatever the joint range, so the figure repeats in
        // each table when the joints are split.
        cells.push_back(std::to_string(f.extra.size()));
        marked.push_back(false);
        table.rows.push_back(std::move(cells));
        table.marked.push_back(std::move(marked));
    }
    return table;
}

report::SummaryTable statsTable(const cable::Table& t, const std::optional<double>& limit)
{
    report::SummaryTable table;
    table.columns = {{"Joint [m]", 20, pdf::Align::Right},
                     {"Fibres", 14, pdf::Align::Right},
                     {"Mean [dB]", 18, pdf::Align::Right},
                     {"Worst [dB]", 18, pdf::Align::Right},
                     {"Std dev [dB]", 18, pdf::Align::Right}};
    for (std::size_t j = 0; j < t.joints.size() && j < t.stats.size(); ++j) {
        const cable::JointStats& s = t.stats[j];
        table.rows.push_back({cable::jointTitle(t.joints[j]),
                              std::to_string(s.values) + " / " + std::to_string(t.fibres.size()), number3(s.mean),
                              number3(s.worst), number3(s.deviation)});
        // Strictly over the limit, and on the unrounded value: with a limit of 0.3, a mean of
        // 0.3004 prints as 0.300 and is still marked. Without a limit or a value nothing is
        // marked.
        const bool meanFails = limit && s.mean && *s.mean > *limit;
        const bool worstFails = limit && s.worst && *s.worst > *limit;
        table.marked.push_back({false, false, meanFails, worstFails, false});
    }
    table.notes.push_back("A closure that is bad raises the mean at its joint; a fibre that is bad raises the worst "
                          "and the standard deviation alone.");
    return table;
}

std::vector<report::SummaryTable> lossTables(const cable::Cable& cable, const cable::Table& t)
{
    std::vector<report::SummaryTable> tables;
    // Steps through the joints in blocks: 23 joints give the ranges 0-9, 10-19 and 20-22. The test
    // for zero lets a table without joints through once.
    for (std::size_t first = 0; first < t.joints.size() || first == 0; first += kJointsPerTable) {
        report::SummaryTable table = lossTable(cable, t, first, std::min(t.joints.size(), first + kJointsPerTable));
        // True for the last block only, so the legend appears once, below the final table; with
        // exactly 20 joints that is the block starting at 10.
        if (first + kJointsPerTable >= t.joints.size()) {
            table.notes.push_back("* measured at the joint's position: the fibre has no event there (under the "
                                  "analysis threshold). n/a: no value (the trace ends before the joint, or is too "
                                  "noisy there). B: a macrobend, its loss growing with the wavelength." +
                                  std::string(cable.limit ? " Red: over the splice loss limit." : ""));
        }
        tables.push_back(std::move(table));
        if (t.joints.empty())
            break;
    }
    return tables;
}

} // namespace

// The three vectors are parallel, index i being the same trace in each; the loop stops at the
// shortest.
cable::Cable batchCable(const std::vector<std::string>& files, const std::vector<const summary::LoadedTrace*>& loaded,
                        const std::vector<std::optional<profile::TraceFacts>>& facts, const Options& options)
{
    std::vector<cable::FibreTrace> traces;
    for (std::size_t i = 0; i < files.size() && i < loaded.size() && i < facts.size(); ++i) {
        // A trace that was not loaded, carries an error or has no facts is left out, so the cable
        // may hold fewer fibres than the batch has files.
        if (loaded[i] == nullptr || loaded[i]->row.error || !facts[i])
            continue;
        traces.push_back(cable::fibreTrace(files[i], *loaded[i], &*facts[i]));
    }
    cable::Options o;
    // Filled by position, so this order must follow the member order of the load options.
    o.load = {options.thresholds, options.events, options.textEncoding, options.firstFiberNo, options.cords};
    o.profile = options.profile;
    o.jobs = options.jobs;
    return cable::measureCable(std::move(traces), o);
}

// Uses the same fibreName as the loss table, so the names listed are those drawn.
std::vector<std::string> cablePageTexts(const cable::Cable& cable)
{
    std::vector<std::string> texts = {"Cable joints"};
    for (const cable::Fibre& f : cable.fibres)
        texts.push_back(fibreName(f));
    return texts;
}

// Adds a single page up front, then draws the sections in order, the statistics following the loss
// tables of their wavelength.
void drawCablePage(pdf::Document& doc, const cable::Cable& cable)
{
    doc.addPage();
    for (const cable::Table& t : cable.tables) {
        const std::string title = "Cable joints, " + cable::wavelengthTitle(t.wavelength);
        // With no joints there is nothing to tabulate: one line with the fibre count stands in for
        // both the losses and the statistics.
        if (t.joints.empty()) {
            report::SummaryTable none;
            none.columns = {{"Fibres", 20, pdf::Align::Left}};
            none.rows = {{std::to_string(t.fibres.size()) + " fibres: no joint shared by at least half of them"}};
            report::drawSummarySection(doc, title, none);
            continue;
        }
        for (const report::SummaryTable& table : lossTables(cable, t))
            report::drawSummarySection(doc, title, table);
        report::drawSummarySection(doc, "Joint statistics, " + cable::wavelengthTitle(t.wavelength),
                                   statsTable(t, cable.limit));
    }
}

} // namespace batch
