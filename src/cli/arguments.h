// The command line of tracelume-cli, read once for both of its programs: the
// toolkit-free one (dump, summary) and the one that draws (plot, report), which is
// started with the same arguments. One table of options and help texts, one way
// to read numbers, every value checked before any work starts. Arguments keep
// their bytes: file names in any encoding reach the file system unchanged.
#pragma once

#include "cli/analyseCommand.h"
#include "profile/profile.h"
#include "sor/linkEvents.h"
#include "summary/traceSummary.h"
#include "text/codePage.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

inline constexpr int kUsageError = 2;
// The longest cord a length option takes, in metres: longer than any launch or receive cord.
inline constexpr double kLongestCord = 100'000;

enum class Command { Dump, Summary, Analyse, Plot, Report, Edit, Bidir, Cable };

// A command line that has been read and checked.
struct Request {
    Command command = Command::Dump;
    std::vector<std::string> files; // traces and folders, file-system bytes

    std::string output;       // -o: the plot, the report, or the batch's folder
    std::string combined;     // --combined: the batch's one document
    bool cableJoints = false; // --cable-joints: the combined document's "Cable joints" page
    std::string unit = "auto";
    std::string plotRange = "fibre"; // plot and report: "fibre" (its end plus 10 %) or "scan"
    bool recursive = false;
    bool quiet = false;
    bool json = false;          // summary and cable --format json
    bool xlsx = false;          // cable --format xlsx: a workbook, to -o
    std::optional<int> jobs;    // unset: the number of cores
    summary::Thresholds limits; // --max-splice-loss, --max-reflectance, --max-total-loss
    // --profile, loaded; the limits above replace its own splice loss, reflectance
    // and total loss.
    std::optional<profile::Profile> profile;
    std::string profileFile; // the file --profile read ("" for a built-in one): an input no output may replace
    text::Encoding textEncoding = text::Encoding::Automatic;
    AnalyseOptions analysis; // analyse, and analysed events: the thresholds given
    // --events: report, summary, bidir (unset: auto) and edit (analysed: the analysis' events saved as the trace's).
    std::optional<analysis::EventSource> events;
    analysis::EventChoice eventChoice() const { return {events.value_or(analysis::EventSource::Auto), analysis}; }
    std::optional<double> matchTolerance; // bidir and cable: metres
    sor::Cords cords;                     // --launch-cable, --receive-cable: metres, 0 for none
    std::string reference;                // cable --reference: the trace whose events are the joints
    // --other-end: the traces from end B, paired with FILE's (a trace, or a folder when FILE is one).
    std::string otherEnd;

    // The report's texts as given (UTF-8 when they are; other bytes are kept).
    std::string title = "OTDR Report";
    std::string project;
    std::string customer;
    std::string remarks;
    std::string tester;
    std::string contact;
    std::string company;        // beside the title of every page
    std::string companyAddress; // under the company's name
    std::string logo;           // the company's logo file (PNG, JPEG): an input no output may replace
    std::string fiberNo;
    std::optional<long long> firstFiberNo; // --fiber-no N as a whole number: the batch numbers from N
    std::optional<std::string> recordTime; // "YYYY/MM/DD HH:MM", checked by the program that prints it

    // edit: where the saved traces go (-o, or over each input), and the new texts;
    // an unset text keeps the trace's. report: --cable-id is the cable id printed.
    bool inPlace = false;
    bool acceptChecksumMismatch = false; // save a trace whose stored checksum did not match, saying so
    std::optional<std::string> cableId;
    std::optional<std::string> fiberId;
    std::optional<std::string> locationA;
    std::optional<std::string> locationB;
    std::optional<std::string> operatorName;
    std::optional<std::string> comment;

    // A report of several traces, a folder of them, or one combined document.
    bool isBatch() const;
    // Several trace files to one -o FILE.pdf: one fibre's wavelengths on one page.
    bool isGroup() const;
};

// What reading the command line gave: a request to carry out, or an exit status
// with the texts to print (help, version, a usage error).
struct Parsed {
    std::optional<Request> request;
    int status = 0;
    std::string out; // for standard output (help, version)
    std::string err; // for standard error (the usage error and the usage)
};

// `argv[0]` is the program; `argv[1]` the command.
Parsed parseArguments(int argc, const char* const* argv);

// The overall usage text, and one command's help.
std::string usageText();
std::string commandHelp(Command command);

// Writes `text` to the stream and flushes it; false when it did not all arrive (a
// full disk, a closed pipe).
bool writeAll(std::FILE* stream, std::string_view text);
// Prints a parse outcome that is not a request; returns the exit status (1 when
// help or the version could not be written).
int finish(const Parsed& parsed);

// The strict reading of a number of the command line: the whole text, "." as the
// point whatever the locale, finite.
std::optional<double> parseNumber(std::string_view text);

// Text for a terminal or a log line: control characters (escape sequences among
// them) shown as "?", so that a name cannot move the cursor or recolour the screen.
// `keepNewlines` keeps the line breaks of a multi-line text (CSV to a terminal).
std::string printable(std::string_view text, bool keepNewlines = false);

} // namespace cli
