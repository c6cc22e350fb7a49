/*
 * Writes a cable as an .xlsx workbook with a summary sheet followed by one joints sheet per table.
 * writeWorkbook has libxlsxwriter build the file under a temporary name, reads the finished bytes
 * back and hands them to outfile::writeAtomically for the real path. The sheets share one set of
 * cell formats, which has to be created from the same workbook before any sheet is filled. The
 * joints sheets share a column layout: file, fibre, one column per joint from kFirstJoint on, then
 * the fibre's own events.
 */
#include "cable/workbook.h"

#include "cable/cableOutput.h"
#include "outfile/outputFile.h"
#include "sor/textParts.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <unistd.h>
#include <xlsxwriter.h>

namespace cable {

namespace {

// The workbook owns these formats, and closing it frees them, so the pointers are good only until
// workbook_close.
struct Formats {
    lxw_format* header = nullptr;
    lxw_format* number = nullptr;   // 0.000
    lxw_format* measured = nullptr; // 0.000, italic
    lxw_format* failed = nullptr;   // 0.000, red bold
    lxw_format* failedMeasured = nullptr;
    lxw_format* metres = nullptr; // 0.0
    lxw_format* note = nullptr;
};

// Makes a new format on each call, so it is called once per kind in formatsOf and not once per
// cell.
lxw_format* numberFormat(lxw_workbook* book, const char* pattern, bool italic, bool red)
{
    lxw_format* f = workbook_add_format(book);
    format_set_num_format(f, pattern);
    if (italic)
        format_set_italic(f);
    if (red) {
        format_set_bold(f);
        format_set_font_color(f, LXW_COLOR_RED);
    }
    return f;
}

Formats formatsOf(lxw_workbook* book)
{
    Formats f;
    f.header = workbook_add_format(book);
    format_set_bold(f.header);
    format_set_bottom(f.header, LXW_BORDER_THIN);
    f.number = numberFormat(book, "0.000", false, false);
    f.measured = numberFormat(book, "0.000", true, false);
    f.failed = numberFormat(book, "0.000", false, true);
    f.failedMeasured = numberFormat(book, "0.000", true, true);
    f.metres = numberFormat(book, "0.0", false, false);
    f.note = workbook_add_format(book);
    format_set_italic(f.note);
    return f;
}

// A null format leaves the cell in the workbook's default style.
void text(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col, const std::string& value, lxw_format* format = nullptr)
{
    worksheet_write_string(sheet, row, col, value.c_str(), format);
}

// A value that is missing or not finite leaves the cell untouched: an empty cell is skipped by a
// spreadsheet's averages, where a zero would pull them down.
void number(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col, const std::optional<double>& value, lxw_format* format)
{
    if (value && std::isfinite(*value))
        worksheet_write_number(sheet, row, col, *value, format);
}

void summarySheet(lxw_workbook* book, const Formats& f, const Cable& cable, const summary::Thresholds& thresholds)
{
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Summary");
    const char* headers[] = {"File",  "Fiber", "Wavelength [nm]", "Length [m]", "Loss [dB]", "Worst event [dB]",
                             "Result"};
    for (std::size_t c = 0; c < std::size(headers); ++c)
        text(sheet, 0, static_cast<lxw_col_t>(c), headers[c], f.header);
    lxw_row_t r = 1;
    for (const Fibre& fibre : cable.fibres) {
        const summary::SummaryRow& row = fibre.row;
        text(sheet, r, 0, sor::bytesAsUtf8(row.file));
        text(sheet, r, 1, row.fiberNo);
        if (fibre.wavelength)
            worksheet_write_number(sheet, r, 2, *fibre.wavelength, nullptr);
        // An unreadable trace has no figures to show, so its row holds the names and, in the last
        // column, the verdict text.
        if (!row.error) {
            number(sheet, r, 3, row.fiberLength, f.metres);
            number(sheet, r, 4, row.totalLoss, row.totalLossFails ? f.failed : f.number);
            number(sheet, r, 5, row.worstSpliceLoss, row.spliceFails ? f.failed : f.number);
        }
        text(sheet, r, 6, summary::verdict(row, thresholds), row.failed() ? f.failed : nullptr);
        ++r;
    }
    // Widths are in characters. The first column is wide for file names and the last for the
    // verdict text.
    worksheet_set_column(sheet, 0, 0, 28, nullptr);
    worksheet_set_column(sheet, 1, 5, 16, nullptr);
    worksheet_set_column(sheet, 6, 6, 40, nullptr);
    // Keeps the header row in view while the fibres scroll.
    worksheet_freeze_panes(sheet, 1, 0);
}

// "Joints 1310 nm": a sheet name holds at most 31 characters and none of []:*?/\.
std::string sheetName(const Table& table, std::size_t tables)
{
    // A single table needs no wavelength to tell its sheet from others. With several, each name
    // must differ within the workbook, which holds because there is one table per wavelength.
    if (tables == 1)
        return "Joints";
    return "Joints " + wavelengthTitle(table.wavelength);
}

// Two independent facts choose the style: red for over the limit, italic for measured at the
// joint. A loss that is both gets failedMeasured, so neither mark hides the other.
lxw_format* lossFormat(const Formats& f, const JointLoss& l)
{
    if (l.fails)
        return l.found ? f.failed : f.failedMeasured;
    return l.found ? f.number : f.measured;
}

std::string ownEvents(const Fibre& fibre)
{
    std::string own;
    for (const Extra& e : fibre.extra) {
        char item[96];
        std::snprintf(item, sizeof item, "%.1f m %.3f dB %s%s", e.position, e.loss, e.kind.c_str(),
                      e.bend ? " (macrobend)" : "");
        own += (own.empty() ? "" : "; ") + std::string(item);
    }
    return own;
}

// The joints start in this column, after the file and the fibre.
constexpr lxw_col_t kFirstJoint = 2;

void fibreRow(lxw_worksheet* sheet, const Formats& f, const Fibre& fibre, lxw_row_t r, std::size_t joints)
{
    text(sheet, r, 0, sor::bytesAsUtf8(fibre.row.file));
    text(sheet, r, 1, fibre.row.fiberNo);
    // Bounded by both counts, so that a loss can't land in the own-events column, which starts
    // right after the last joint.
    for (std::size_t j = 0; j < fibre.losses.size() && j < joints; ++j) {
        const JointLoss& l = fibre.losses[j];
        const auto col = static_cast<lxw_col_t>(kFirstJoint + j);
        if (l.loss)
            worksheet_write_number(sheet, r, col, *l.loss, lossFormat(f, l));
        // A cell can carry one comment, and the reason for a missing value comes before the
        // macrobend note. The comment is attached even when the cell itself is empty.
        if (l.reason)
            worksheet_write_comment(sheet, r, col, l.reason->c_str());
        else if (l.bend)
            worksheet_write_comment(sheet, r, col, "macrobend");
    }
    // The same column jointsSheet heads "Own events": with 3 joints they fill columns 2 to 4 and
    // this is column 5.
    text(sheet, r, static_cast<lxw_col_t>(kFirstJoint + joints), ownEvents(fibre));
}

// The statistics that tell a bad closure (all high) from a bad fibre (one high), from row `r` on.
void statsRows(lxw_worksheet* sheet, const Formats& f, const Table& table, lxw_row_t r)
{
    const char* names[] = {"Mean [dB]", "Worst [dB]", "Std dev [dB]"};
    for (std::size_t s = 0; s < std::size(names); ++s, ++r) {
        text(sheet, r, 1, names[s], f.header);
        for (std::size_t j = 0; j < table.stats.size(); ++j) {
            const JointStats& st = table.stats[j];
            // s follows the order of names above, so a new statistic needs its place in both. A
            // joint with fewer than two values has no deviation, and its cell stays empty.
            const std::optional<double> value = s == 0 ? st.mean : s == 1 ? st.worst : st.deviation;
            number(sheet, r, static_cast<lxw_col_t>(kFirstJoint + j), value, f.number);
        }
    }
}

void jointsSheet(lxw_workbook* book, const Formats& f, const Cable& cable, const Table& table)
{
    lxw_worksheet* sheet = workbook_add_worksheet(book, sheetName(table, cable.tables.size()).c_str());
    text(sheet, 0, 0, "File", f.header);
    text(sheet, 0, 1, "Fiber", f.header);
    for (std::size_t j = 0; j < table.joints.size(); ++j)
        text(sheet, 0, static_cast<lxw_col_t>(kFirstJoint + j), jointTitle(table.joints[j]) + " [dB]", f.header);
    // The first column after the joints; it is also used below to set the widths.
    const auto notes = static_cast<lxw_col_t>(kFirstJoint + table.joints.size());
    text(sheet, 0, notes, "Own events", f.header);
    lxw_row_t r = 1;
    for (const std::size_t i : table.fibres)
        fibreRow(sheet, f, cable.fibres[i], r++, table.joints.size());
    // r is now the row after the last fibre. Starting at r + 1 leaves an empty row, the three
    // statistics take r + 1 to r + 3, and the note at r + 5 leaves another empty row.
    statsRows(sheet, f, table, r + 1);
    text(sheet, r + 5, 0,
         "Italic: measured at the joint's position (the fibre has no event there); red: over the limit.", f.note);
    worksheet_set_column(sheet, 0, 0, 28, nullptr);
    worksheet_set_column(sheet, 1, 1, 12, nullptr);
    // Without joints notes is 2, so the range would run backwards from column 2 to column 1 and
    // touch the fibre column's width.
    if (!table.joints.empty())
        worksheet_set_column(sheet, kFirstJoint, static_cast<lxw_col_t>(notes - 1), 14, nullptr);
    worksheet_set_column(sheet, notes, notes, 40, nullptr);
    // Keeps the header row and the file and fibre columns in view while the joints scroll
    // sideways.
    worksheet_freeze_panes(sheet, 1, 2);
}

// A temporary file's name for the library to write to: it writes to a name, not to memory.
std::optional<std::string> temporaryName()
{
    // mkstemp replaces the six X in place and creates the file, so the name is taken from that
    // moment. The descriptor is closed at once because the library opens the file by name.
    std::string name = (std::filesystem::temp_directory_path() / "tracelume-workbook-XXXXXX").string();
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        return std::nullopt;
    ::close(fd);
    return name;
}

// The returned string is an error; nullopt means the bytes were read.
std::optional<std::string> fileBytes(const std::string& path, std::string& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "cannot read the workbook back";
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return std::nullopt;
}

} // namespace

std::optional<std::string> writeWorkbook(const std::string& path, const Cable& cable,
                                         const summary::Thresholds& thresholds)
{
    const auto temporary = temporaryName();
    if (!temporary)
        return path + ": cannot make a temporary file: " + std::strerror(errno);
    lxw_workbook* book = workbook_new(temporary->c_str());
    if (book == nullptr) {
        std::remove(temporary->c_str());
        return path + ": cannot start the workbook";
    }
    const Formats f = formatsOf(book);
    summarySheet(book, f, cable, thresholds);
    for (const Table& t : cable.tables)
        jointsSheet(book, f, cable, t);
    // This is where the library assembles the file. It also frees the workbook, even on failure,
    // so book, its sheets and the formats must not be used after it.
    const lxw_error closed = workbook_close(book);
    std::string bytes;
    std::optional<std::string> error;
    if (closed != LXW_NO_ERROR)
        error = path + ": cannot write the workbook: " + lxw_strerror(closed);
    else if (auto unread = fileBytes(*temporary, bytes))
        error = path + ": " + *unread;
    // Removed before the error is looked at, so that no path past this point leaves the temporary
    // file behind.
    std::remove(temporary->c_str());
    if (error)
        return error;
    return outfile::writeAtomically(path, bytes);
}

} // namespace cable
