/*
 * Turns the command line into either a checked Request or a text to print with an exit status.
 * parseArguments finds the command, looks each option up among those the command lists and gathers
 * the raw values in Given; check then converts and cross-checks them into the Request, and its
 * first complaint becomes a usage error. The tables of options and commands drive both the parsing
 * and the per-command help. finish prints what a Parsed carries and gives the exit status.
 * printable and writeAll also serve the commands' own output.
 */
#include "cli/arguments.h"

#include "summary/profileRows.h"
#include "text/utf8.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <tuple>

#include <sys/stat.h>

namespace cli {

namespace {

// Identifies an option by its meaning and not by its spelling, since some share a name: Events and
// SaveEvents are both --events, and --cable-id, --format and --match-tolerance have two meanings
// each. A command may list only one of such a pair, because the parser takes the first in its list
// whose name matches.
enum class Opt {
    Help,
    Output,
    Unit,
    PlotRange,
    Format,
    Title,
    Project,
    Customer,
    Remarks,
    Tester,
    Contact,
    FiberNo,
    RecordTime,
    TextEncoding,
    Combined,
    Recursive,
    Jobs,
    Quiet,
    MaxSpliceLoss,
    MaxReflectance,
    MaxTotalLoss,
    MaxEndReflectance,
    Profile,
    SpliceThreshold,
    ReflectanceThreshold,
    EndThreshold,
    Events,
    SaveEvents,
    InPlace,
    AcceptChecksumMismatch,
    CableId,
    FiberId,
    LocationA,
    LocationB,
    Operator,
    Comment,
    MatchTolerance,
    OtherEnd,
    LaunchCable,
    ReceiveCable,
    CableFormat,
    Reference,
    JointTolerance,
    CableJoints,
    Company,
    CompanyAddress,
    Logo,
    ReportCableId,
};

// One row of kOptions. The views point at string literals, so they stay valid for the whole run.
struct OptionSpec {
    Opt id;
    std::string_view name;      // without the leading "--"
    char shortName;             // '\0': none
    // Decides the parsing as well as the help: with a text here the option must have a value, and
    // without one a value is refused.
    std::string_view valueName; // empty: a switch
    std::string_view help;
};

// Every option of every command, in the order the help lists them.
constexpr OptionSpec kOptions[] = {
    {Opt::Help, "help", 'h', "", "Displays help on commandline options."},
    {Opt::Output, "output", 'o', "OUT", "where to write the result (a folder for several traces)"},
    {Opt::Unit, "unit", '\0', "m|km|auto", "distances in m, km, or auto (metres up to 5 km, kilometres beyond)"},
    {Opt::PlotRange, "plot-range", '\0', "fibre|scan",
     "the plot's distances: to the fibre's end plus 10 % (default), or the whole scan"},
    {Opt::Format, "format", '\0', "csv|json", "CSV with a header row (default), or one JSON document"},
    {Opt::Title, "title", '\0', "TEXT", "report title (default: OTDR Report)"},
    {Opt::Project, "project", '\0', "TEXT", "project"},
    {Opt::Customer, "customer", '\0', "TEXT", "customer"},
    {Opt::Remarks, "remarks", '\0', "TEXT", "remarks"},
    {Opt::Tester, "tester", '\0', "TEXT", "tester's name"},
    {Opt::Contact, "contact", '\0', "TEXT", "tester's contact"},
    {Opt::Company, "company", '\0', "TEXT", "the company's name, beside the title of every page"},
    {Opt::CompanyAddress, "company-address", '\0', "TEXT", "the company's address line, under its name"},
    {Opt::Logo, "logo", '\0', "FILE",
     "the company's logo (PNG or JPEG, at most 10 MB and 4096 pixels a side), left of the title"},
    {Opt::ReportCableId, "cable-id", '\0', "TEXT", "cable id (default: each trace's own)"},
    {Opt::FiberNo, "fiber-no", '\0', "N",
     "fibre number; a whole number numbers the fibres from N in the order of the traces"},
    {Opt::RecordTime, "record-time", '\0', "YYYY/MM/DD HH:MM", "record time instead of the trace's own"},
    {Opt::TextEncoding, "text-encoding", '\0', "NAME", "code page of texts that are not UTF-8 (default: automatic)"},
    {Opt::Combined, "combined", '\0', "FILE.pdf", "write one document: the summary, then every trace's report"},
    {Opt::Recursive, "recursive", '\0', "", "look for traces in the folders' sub-folders too"},
    {Opt::Jobs, "jobs", '\0', "N", "traces worked on at once, 1 to 64 (default: the number of cores)"},
    {Opt::Quiet, "quiet", '\0', "", "no progress on standard error"},
    {Opt::MaxSpliceLoss, "max-splice-loss", '\0', "dB",
     "a trace fails when the splice loss of an event between the launch and the end of the fibre exceeds this"},
    {Opt::MaxReflectance, "max-reflectance", '\0', "dB",
     "a trace fails when the reflectance of an event between the launch and the end of the fibre exceeds this "
     "(e.g. -35)"},
    {Opt::MaxTotalLoss, "max-total-loss", '\0', "dB", "a trace fails when its total loss exceeds this"},
    {Opt::MaxEndReflectance, "max-end-reflectance", '\0', "dB",
     "a trace fails when the end of the fibre's reflectance exceeds this (e.g. -40)"},
    {Opt::Profile, "profile", '\0', "NAME|FILE",
     "judge every event, section and total against a profile: iso-11801, tia-568, strict, a NAME.json in "
     "~/.config/tracelume/profiles, or a FILE.json (the limits above override its own)"},
    {Opt::SpliceThreshold, "splice-threshold", '\0', "dB",
     "smallest splice loss (or gain) that is an event (default: the trace's own, else 0.05)"},
    {Opt::ReflectanceThreshold, "reflectance-threshold", '\0', "dB",
     "faintest reflectance that is a reflective event, e.g. -65 (default: the trace's own, else -65)"},
    {Opt::EndThreshold, "end-threshold", '\0', "dB",
     "the fall into the noise that ends the fibre (default: the trace's own, else 3)"},
    {Opt::OtherEnd, "other-end", '\0', "B.sor|FOLDER",
     "the same fibre measured from its other end (a folder of such traces when FILE is a folder): one page or row "
     "per pair, both directions averaged"},
    {Opt::LaunchCable, "launch-cable", '\0', "METRES",
     "the launch cord's length: the link starts at the event nearest it, and the cord's events are not judged"},
    {Opt::ReceiveCable, "receive-cable", '\0', "METRES",
     "the receive cord's length: the link ends at the event nearest the end of the fibre less it, and the cord's "
     "events are not judged"},
    {Opt::Events, "events", '\0', "stored|analysed|auto",
     "the instrument's events, Tracelume's analysis, or auto: the analysis for a trace that stores none (default)"},
    // edit's own --events: it saves the analysis or keeps the trace's events, nothing else.
    {Opt::SaveEvents, "events", '\0', "analysed",
     "store Tracelume's analysis as each trace's key events (without it the trace's own are kept)"},
    {Opt::InPlace, "in-place", '\0', "", "replace each trace file with its edited copy"},
    {Opt::AcceptChecksumMismatch, "accept-checksum-mismatch", '\0', "",
     "save a trace whose stored checksum does not match its bytes (it may be damaged; the new checksum would hide "
     "that)"},
    {Opt::CableId, "cable-id", '\0', "TEXT", "new cable id"},
    {Opt::FiberId, "fiber-id", '\0', "TEXT", "new fibre id"},
    {Opt::LocationA, "location-a", '\0', "TEXT", "new originating location (A)"},
    {Opt::LocationB, "location-b", '\0', "TEXT", "new terminating location (B)"},
    {Opt::Operator, "operator", '\0', "TEXT", "new operator"},
    {Opt::Comment, "comment", '\0', "TEXT", "new comment"},
    {Opt::MatchTolerance, "match-tolerance", '\0', "METRES",
     "events of the two directions closer than this are one (default: one pulse length of the longer pulse or 3 "
     "samples, whichever is more)"},
    // cable's own --format and --match-tolerance.
    {Opt::CableFormat, "format", '\0', "csv|json|xlsx",
     "CSV with a header row per wavelength (default), one JSON document, or a workbook (xlsx, needs -o)"},
    {Opt::Reference, "reference", '\0', "REF.sor",
     "the joints are this trace's events (stored, or analysed when it stores none) rather than those at least half "
     "of the fibres share"},
    {Opt::CableJoints, "cable-joints", '\0', "",
     "with --combined: a \"Cable joints\" page after the summary, every fibre's loss at each of the cable's joints"},
    {Opt::JointTolerance, "match-tolerance", '\0', "METRES",
     "an event this close to a joint is at the joint (default: two pulse lengths or 10 m, whichever is more)"},
};

// What one command accepts, used by the parser to recognise it and by commandHelp to describe it.
struct CommandSpec {
    Command command;
    std::string_view name;
    // Shown in the help only. How many files a command really takes is decided in check, so the
    // two must be kept in step.
    std::string_view arguments; // "FILE" or "FILE..."
    std::string_view argumentHelp;
    std::string_view description;
    // An option that is not in this list is unknown to the command, even if kOptions has it.
    // commandHelp prints the options in this order.
    std::vector<Opt> options;
};

// Built once, on the first call, and unchanged afterwards, so references and iterators into it
// stay valid. commandHelp and parseArguments both search it, and commandHelp relies on its command
// being here.
const std::vector<CommandSpec>& commands()
{
    static const std::vector<CommandSpec> specs = {
        {Command::Dump,
         "dump",
         "FILE",
         "the trace file (.sor)",
         "Prints the decoded trace as one JSON document.",
         {Opt::Help}},
        {Command::Summary,
         "summary",
         "FILE...",
         "trace files (.sor) or folders of them",
         "Prints one summary row per trace (files, or every *.sor in the folders given).",
         {Opt::Help, Opt::Format, Opt::OtherEnd, Opt::Recursive, Opt::FiberNo, Opt::MaxSpliceLoss, Opt::MaxReflectance,
          Opt::MaxTotalLoss, Opt::MaxEndReflectance, Opt::Profile, Opt::TextEncoding, Opt::Events, Opt::SpliceThreshold,
          Opt::ReflectanceThreshold, Opt::EndThreshold, Opt::LaunchCable, Opt::ReceiveCable}},
        {Command::Analyse,
         "analyse",
         "FILE",
         "the trace file (.sor)",
         "Finds and measures the trace's events and prints them as one JSON document.",
         {Opt::Help, Opt::SpliceThreshold, Opt::ReflectanceThreshold, Opt::EndThreshold, Opt::LaunchCable,
          Opt::ReceiveCable}},
        {Command::Plot,
         "plot",
         "FILE",
         "the trace file (.sor)",
         "Draws the trace with its events as a 1536 x 384 PNG.",
         {Opt::Help, Opt::Output, Opt::Unit, Opt::PlotRange}},
        {Command::Report,
         "report",
         "FILE...",
         "trace files (.sor) or folders of them",
         "Writes the one-page PDF report of a trace, or of one fibre's traces at several wavelengths, or of every "
         "trace given (files, folders): one report per fibre in the folder -o names, or one --combined document.",
         {Opt::Help,
          Opt::Output,
          Opt::OtherEnd,
          Opt::Title,
          Opt::Project,
          Opt::Customer,
          Opt::Remarks,
          Opt::Tester,
          Opt::Contact,
          Opt::Company,
          Opt::CompanyAddress,
          Opt::Logo,
          Opt::ReportCableId,
          Opt::FiberNo,
          Opt::RecordTime,
          Opt::TextEncoding,
          Opt::Combined,
          Opt::Recursive,
          Opt::Jobs,
          Opt::CableJoints,
          Opt::Quiet,
          Opt::MaxSpliceLoss,
          Opt::MaxReflectance,
          Opt::MaxTotalLoss,
          Opt::MaxEndReflectance,
          Opt::Profile,
          Opt::PlotRange,
          Opt::Events,
          Opt::SpliceThreshold,
          Opt::ReflectanceThreshold,
          Opt::EndThreshold,
          Opt::LaunchCable,
          Opt::ReceiveCable}},
        {Command::Edit,
         "edit",
         "FILE...",
         "trace files (.sor) or folders of them",
         "Saves each trace with new identifiers, locations, operator or comment, or with Tracelume's analysis as "
         "its key events (--events analysed): to -o OUT.sor, to the folder -o names (the same file name in it), or "
         "over the trace itself with --in-place.",
         {Opt::Help, Opt::Output, Opt::InPlace, Opt::CableId, Opt::FiberId, Opt::LocationA, Opt::LocationB,
          Opt::Operator, Opt::Comment, Opt::TextEncoding, Opt::SaveEvents, Opt::SpliceThreshold,
          Opt::ReflectanceThreshold, Opt::EndThreshold, Opt::AcceptChecksumMismatch}},
        {Command::Bidir,
         "bidir",
         "A.sor B.sor",
         "the fibre measured from end A, then from end B, at one wavelength",
         "Pairs two traces of one fibre measured from opposite ends and prints the events with both directions' "
         "losses and their averages as one JSON document.",
         {Opt::Help, Opt::Events, Opt::MatchTolerance, Opt::SpliceThreshold, Opt::ReflectanceThreshold,
          Opt::EndThreshold, Opt::LaunchCable, Opt::ReceiveCable}},
        {Command::Cable,
         "cable",
         "FILE...",
         "the cable's traces (.sor) or folders of them",
         "Finds the joints of a cable (where at least half of the fibres of a wavelength have an event, or a "
         "reference trace's events) and prints every fibre's loss at every joint: its own event's, or measured at "
         "the joint where it has none; the events a fibre has alone are listed as its own.",
         {Opt::Help, Opt::CableFormat, Opt::Output, Opt::Reference, Opt::JointTolerance, Opt::Recursive, Opt::FiberNo,
          Opt::Jobs, Opt::MaxSpliceLoss, Opt::MaxReflectance, Opt::MaxTotalLoss, Opt::MaxEndReflectance, Opt::Profile,
          Opt::TextEncoding, Opt::Events, Opt::SpliceThreshold, Opt::ReflectanceThreshold, Opt::EndThreshold}},
    };
    return specs;
}

// Dereferences what the search finds, so each Opt must have a row in kOptions; a new enumerator
// and its row belong in the same change.
const OptionSpec& spec(Opt id)
{
    return *std::find_if(
        std::begin(kOptions), std::end(kOptions), [id](const OptionSpec& o) { return o.id == id; });
}

// Gives "-o, --output <OUT>" for an option with a short name and a value, and just "--quiet" for a
// switch.
std::string optionLabel(const OptionSpec& o)
{
    std::string label = o.shortName != '\0' ? std::string("-") + o.shortName + ", " : std::string();
    label += "--" + std::string(o.name);
    if (!o.valueName.empty())
        label += " <" + std::string(o.valueName) + ">";
    return label;
}

// The message is printed as it stands, so callers pass any text the user typed through printable
// first. The whole usage text follows it.
Parsed usageError(const std::string& message)
{
    Parsed p;
    p.status = kUsageError;
    p.err = "tracelume-cli: " + message + "\n" + usageText();
    return p;
}

// "0.001", "20", "-120": a range's ends as a person writes them.
std::string shortNumber(double value)
{
    // %g drops trailing zeros and keeps at most six significant digits, which is enough for the
    // ends of a range.
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Follows symbolic links. A path that does not exist, or cannot be looked at, counts as no folder,
// so the checks below treat it as a file name.
bool isDirectory(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Looks at the last four characters in any letter case, so "Fibre.PDF" counts. It does not ask
// whether the file exists.
bool endsWithPdf(const std::string& path)
{
    if (path.size() < 4)
        return false;
    std::string tail = path.substr(path.size() - 4);
    // tolower takes the value of an unsigned char, and a plain char above 0x7f may be negative,
    // hence the parameter's type.
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
    return tail == ".pdf";
}

// The options given, by id: the last value of each.
struct Given {
    // In the order typed, repeats included. A switch is stored with an empty value.
    std::vector<std::pair<Opt, std::string>> values;
    // True even when the value given is empty, which lets check tell "--combined=" from no
    // --combined at all.
    bool has(Opt id) const
    {
        return std::any_of(
            values.begin(), values.end(), [id](const auto& v) { return v.first == id; });
    }
    const std::string* value(Opt id) const
    {
        // Searched from the back, so with --title A --title B the title is B. Null means the
        // option was not given, which differs from a pointer to an empty string.
        for (auto it = values.rbegin(); it != values.rend(); ++it)
            if (it->first == id)
                return &it->second;
        return nullptr;
    }
};

// Returns the error, or nullopt when all is well. An option not given leaves limit as it was;
// "--max-splice-loss 0.3dB" is refused, because parseNumber wants the whole text to be a number.
std::optional<std::string> readLimit(const Given& given, Opt id, std::optional<double>& limit)
{
    if (const std::string* v = given.value(id)) {
        limit = parseNumber(*v);
        if (!limit)
            return "--" + std::string(spec(id).name) + " takes a number of dB, not \"" + printable(*v) + "\"";
    }
    return std::nullopt;
}

// NOLINTNEXTLINE(readability-function-cognitive-complexity): older than the limit, not split yet
std::optional<std::string> check(Request& r, const Given& given)
{
    // Copies an option's text only when it was given, so the Request's own default stays in the
    // field otherwise. The same holds for most fields below.
    const auto text = [&](Opt id, std::string& field) {
        if (const std::string* v = given.value(id))
            field = *v;
    };
    text(Opt::Output, r.output);
    text(Opt::Combined, r.combined);
    text(Opt::Title, r.title);
    text(Opt::Project, r.project);
    text(Opt::Customer, r.customer);
    text(Opt::Remarks, r.remarks);
    text(Opt::Tester, r.tester);
    text(Opt::Contact, r.contact);
    text(Opt::Company, r.company);
    text(Opt::CompanyAddress, r.companyAddress);
    text(Opt::Logo, r.logo);
    text(Opt::Unit, r.unit);
    text(Opt::PlotRange, r.plotRange);
    text(Opt::OtherEnd, r.otherEnd);
    // Switches carry no value, so being given at all is what turns them on.
    r.recursive = given.has(Opt::Recursive);
    r.cableJoints = given.has(Opt::CableJoints);
    r.quiet = given.has(Opt::Quiet);
    if (const std::string* v = given.value(Opt::RecordTime))
        r.recordTime = *v;
    r.inPlace = given.has(Opt::InPlace);
    r.acceptChecksumMismatch = given.has(Opt::AcceptChecksumMismatch);
    // Both cable-id options fill the same field, the edit command's and the report's. A command
    // lists one of them at most, so they cannot overwrite each other.
    for (const auto& [id, field] : {std::pair{Opt::CableId, &r.cableId}, std::pair{Opt::ReportCableId, &r.cableId},
                                    std::pair{Opt::FiberId, &r.fiberId}, std::pair{Opt::LocationA, &r.locationA},
                                    std::pair{Opt::LocationB, &r.locationB}, std::pair{Opt::Operator, &r.operatorName},
                                    std::pair{Opt::Comment, &r.comment}})
        if (const std::string* v = given.value(id)) {
            // Stored as given, so they must be the text they print as: bytes that are not
            // UTF-8 would print as replacement characters and be other letters in the trace.
            if (!text::isValidUtf8(*v))
                return "--" + std::string(spec(id).name) +
                       " takes UTF-8 text: the one given has bytes that are not UTF-8 (set the terminal to UTF-8)";
            *field = *v;
        }

    // Read before --profile is handled further down, because the profile is combined with these
    // limits there.
    for (const auto& [id, limit] : {std::pair{Opt::MaxSpliceLoss, &r.limits.maxSpliceLoss},
                                    std::pair{Opt::MaxReflectance, &r.limits.maxReflectance},
                                    std::pair{Opt::MaxTotalLoss, &r.limits.maxTotalLoss},
                                    std::pair{Opt::MaxEndReflectance, &r.limits.maxEndReflectance}})
        if (auto error = readLimit(given, id, *limit))
            return error;

    // Here the values are only parsed. Whether the analysis can work with them is tested by the
    // next loop, once all three are known to be numbers.
    for (const auto& [id, limit] : {std::pair{Opt::SpliceThreshold, &r.analysis.spliceLoss},
                                    std::pair{Opt::ReflectanceThreshold, &r.analysis.reflectance},
                                    std::pair{Opt::EndThreshold, &r.analysis.endOfFiber}})
        if (auto error = readLimit(given, id, *limit))
            return error;
    // Thresholds the analysis cannot use are refused rather than silently replaced by its defaults.
    for (const auto& [id, value, range] :
         {std::tuple{Opt::SpliceThreshold, r.analysis.spliceLoss, analysis::kSpliceLossRange},
          std::tuple{Opt::ReflectanceThreshold, r.analysis.reflectance, analysis::kReflectanceRange},
          std::tuple{Opt::EndThreshold, r.analysis.endOfFiber, analysis::kEndOfFiberRange}})
        if (value && !range.holds(*value))
            return "--" + std::string(spec(id).name) + " takes a number of dB from " + shortNumber(range.low) + " to " +
                   shortNumber(range.high) + ", not " + printable(*given.value(id));

    if (const std::string* v = given.value(Opt::Profile)) {
        profile::ProfileResult found = profile::findProfile(*v);
        if (found.error)
            return "--profile: " + printable(*found.error);
        // r.limits must be complete by now: withFreeLimits takes them together with the profile's
        // own, and a limit read later would not reach the profile.
        r.profile = summary::withFreeLimits(std::move(*found.profile), r.limits);
        r.profileFile = found.file;
    }
    // edit lists SaveEvents and the other commands Events, so at most one of the two lookups finds
    // a value.
    const std::string* events = given.value(Opt::Events);
    if (events == nullptr)
        events = given.value(Opt::SaveEvents);
    if (const std::string* v = events) {
        r.events = analysis::eventSourceFromName(*v);
        // For edit an unknown name ends here too, as it gives no source and so differs from
        // Analysed. The test comes before the general one, whose message would offer edit names it
        // does not take.
        if (r.command == Command::Edit && r.events != analysis::EventSource::Analysed)
            return std::string("edit --events takes analysed: without it the trace's own events are kept");
        if (!r.events)
            return std::string("--events takes stored, analysed or auto");
    }
    // Thresholds shape an analysis, so they would have no effect on events taken as stored. That
    // is the case with --events stored, and in edit also without --events, where the trace keeps
    // its own. In the other commands leaving out --events is accepted.
    const bool thresholdsGiven =
        given.has(Opt::SpliceThreshold) || given.has(Opt::ReflectanceThreshold) || given.has(Opt::EndThreshold);
    if (thresholdsGiven && r.command != Command::Analyse &&
        (r.events == analysis::EventSource::Stored || (r.command == Command::Edit && !r.events)))
        return std::string("--splice-threshold, --reflectance-threshold and --end-threshold apply to analysed events: "
                           "they need --events analysed") +
               (r.command == Command::Edit ? "" : " or auto");

    // The bidir and cable commands each have their own --match-tolerance. Both end up in the same
    // field under the same rule.
    const std::string* tolerance = given.value(Opt::MatchTolerance);
    if (tolerance == nullptr)
        tolerance = given.value(Opt::JointTolerance);
    if (const std::string* v = tolerance) {
        r.matchTolerance = parseNumber(*v);
        // Zero is refused along with negative distances and with text that is no number.
        if (!r.matchTolerance || *r.matchTolerance <= 0)
            return "--match-tolerance takes a positive distance in metres, not \"" + printable(*v) + "\"";
    }
    // Unlike the tolerance above, a cord may be 0 m long. A value such as -5 does reach this
    // point, since the parser takes the next argument as the value even when it starts with a
    // dash.
    for (const auto& [id, name, cord] : {std::tuple{Opt::LaunchCable, "--launch-cable", &r.cords.launch},
                                         std::tuple{Opt::ReceiveCable, "--receive-cable", &r.cords.receive}})
        if (const std::string* v = given.value(id)) {
            const auto metres = parseNumber(*v);
            if (!metres || *metres < 0 || *metres > kLongestCord)
                return std::string(name) + " takes a length in metres from 0 to " + shortNumber(kLongestCord) +
                       ", not \"" + printable(*v) + "\"";
            *cord = *metres;
        }
    if (const std::string* v = given.value(Opt::TextEncoding)) {
        const auto chosen = text::encodingFromName(*v);
        if (!chosen)
            return "--text-encoding takes one of " + text::encodingNames();
        r.textEncoding = *chosen;
    }
    // The accepted values are tested first, so after this json false can only mean csv.
    if (const std::string* v = given.value(Opt::Format)) {
        if (*v != "csv" && *v != "json")
            return std::string("--format takes csv or json");
        r.json = *v == "json";
    }
    if (const std::string* v = given.value(Opt::CableFormat)) {
        if (*v != "csv" && *v != "json" && *v != "xlsx")
            return std::string("--format takes csv, json or xlsx");
        // Two flags hold three formats: csv is the case where both are false.
        r.json = *v == "json";
        r.xlsx = *v == "xlsx";
    }
    // An empty name, for example from an unset shell variable, is refused here with a clear
    // message and is not passed on as a path.
    if (const std::string* v = given.value(Opt::Reference)) {
        if (v->empty())
            return std::string("--reference needs a trace file name");
        r.reference = *v;
    }
    if (const std::string* v = given.value(Opt::Jobs)) {
        int jobs = 0;
        // The number must fill the whole value and fit an int: "8x" stops before the end, and
        // "99999999999" is reported as out of range. Both are refused, as are 0 and 65.
        const auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), jobs);
        if (ec != std::errc() || end != v->data() + v->size() || jobs < 1 || jobs > 64)
            return std::string("--jobs takes a number from 1 to 64");
        r.jobs = jobs;
    }
    if (const std::string* v = given.value(Opt::FiberNo)) {
        // The text is kept as typed besides being read as a number, because a report also takes a
        // fibre number that is not a whole number.
        r.fiberNo = *v;
        bool tooLarge = false;
        r.firstFiberNo = summary::firstFiberNumber(*v, &tooLarge);
        // A number that is too large is refused for every command. Text that gives no number is
        // refused only for summary and cable, which need one to count from.
        if (tooLarge || (!r.firstFiberNo && (r.command == Command::Summary || r.command == Command::Cable)))
            return "--fiber-no takes a whole number from 0 to " + std::to_string(summary::kMaxFirstFiberNo) +
                   " (the first fibre's number)";
    }
    // Tested whether or not --unit was given, so the Request's default must itself be one of
    // these. The same goes for the plot range below.
    if (r.unit != "m" && r.unit != "km" && r.unit != "auto")
        return std::string("--unit must be m, km or auto");
    if (r.plotRange != "fibre" && r.plotRange != "scan")
        return std::string("--plot-range must be fibre or scan");

    // Outputs: an empty path would mean the current or the root folder.
    if (given.has(Opt::Output) && r.output.empty())
        return std::string("-o needs a file or folder name");
    // has is asked as well because an empty field is normal when the option was not given.
    if (given.has(Opt::Combined) && r.combined.empty())
        return std::string("--combined needs a file name");
    if (given.has(Opt::Logo) && r.logo.empty())
        return std::string("--logo needs a file name");

    // The commands that take any number of files. It must agree with the ones whose arguments read
    // "FILE..." in commands().
    const bool several = r.command == Command::Summary || r.command == Command::Report || r.command == Command::Edit ||
                         r.command == Command::Cable;
    if (r.files.empty())
        return std::string("missing FILE");
    // The order matters as well as the count, and only the count can be tested here: the first
    // file is taken as end A and the second as end B.
    if (r.command == Command::Bidir && r.files.size() != 2)
        return std::string("bidir takes two traces: A.sor (measured from end A) and B.sor (from end B)");
    if (!several && r.command != Command::Bidir && r.files.size() > 1)
        return std::string("only one FILE is accepted");
    // The parser lets an empty argument through as a file name, so it is caught here for all
    // commands.
    if (std::any_of(r.files.begin(), r.files.end(), [](const std::string& f) { return f.empty(); }))
        return std::string("an empty FILE name was given");

    // Exactly one FILE goes with the other end, whether a trace with a trace or a folder with a
    // folder.
    if (given.has(Opt::OtherEnd)) {
        if (r.otherEnd.empty())
            return std::string("--other-end needs a trace or folder name");
        if (r.files.size() != 1)
            return std::string("--other-end pairs one FILE (a trace or a folder) with the other end's");
        // A path that does not exist counts as a trace here, so a folder paired with a mistyped
        // folder name is refused with this message.
        if (isDirectory(r.files.front()) != isDirectory(r.otherEnd))
            return "--other-end names a folder when FILE is a folder, and a trace when it is a trace: " +
                   printable(r.otherEnd);
    }
    if (r.command == Command::Edit) {
        if (r.inPlace && !r.output.empty())
            return std::string("-o and --in-place cannot be used together");
        // Together with the test above this leaves exactly one place for the result: edit does not
        // fall back to overwriting the trace when neither option is given.
        if (!r.inPlace && r.output.empty())
            return std::string("edit needs -o OUT.sor, -o FOLDER or --in-place");
        // A folder counts as several traces, even if it holds just one. Only for a single trace
        // may -o name a file that does not exist yet.
        const bool oneFile = r.files.size() == 1 && !isDirectory(r.files.front());
        if (!r.inPlace && !oneFile && !isDirectory(r.output))
            return "several traces need an existing folder as -o, or --in-place: " + printable(r.output) +
                   " is not a folder";
    }
    // The workbook is binary, unlike csv and json, so it needs a file to go to.
    if (r.command == Command::Cable && r.xlsx && r.output.empty())
        return std::string("--format xlsx needs -o FILE.xlsx");
    if (r.command == Command::Plot && r.output.empty())
        return std::string("plot needs -o OUT.png");
    // Tested for every command but can only fail for report, the one that lists --cable-joints.
    if (r.cableJoints && r.combined.empty())
        return std::string("--cable-joints is a page of the combined document: it needs --combined FILE.pdf");
    if (r.command == Command::Report) {
        // Not a batch means one trace, one pair, or a group of wavelengths on one page. Each of
        // these writes a single PDF, so -o is needed and may name a file. The branches below deal
        // with batches, which need either a folder or --combined, and not both.
        if (!r.isBatch()) {
            if (r.output.empty())
                return std::string("report needs -o OUT.pdf");
        } else if (!r.combined.empty() && !r.output.empty()) {
            return std::string("-o and --combined cannot be used together: -o names the folder of one report per "
                               "trace, --combined the one document");
        } else if (r.combined.empty() && r.output.empty()) {
            return std::string("a report of several traces needs -o FOLDER or --combined FILE.pdf");
        } else if (!r.output.empty() && endsWithPdf(r.output) && !isDirectory(r.output)) {
            // Reached only when a folder is among the files, since plain traces with such an -o
            // form a group. An existing folder whose name ends in .pdf is accepted.
            return "-o names a folder when several traces are given; write one document with --combined " +
                   printable(r.output);
        }
    }
    return std::nullopt;
}

} // namespace

// Several trace files with an -o that ends in .pdf are taken as one fibre at several wavelengths:
// "report a.sor b.sor -o f.pdf" is a group, while "-o out" makes the same files a batch. Any
// folder among the files, or an existing folder as -o, rules a group out. The file system is asked
// on each call, so the answer follows what exists at that moment.
bool Request::isGroup() const
{
    return command == Command::Report && files.size() > 1 && combined.empty() && endsWithPdf(output) &&
           !isDirectory(output) && std::none_of(files.begin(), files.end(), isDirectory);
}

// Whatever isGroup claims is left out first, so a request is never both. A single trace is a batch
// as well when --combined is given, and a single folder is one however few traces it holds.
bool Request::isBatch() const
{
    return command == Command::Report && !isGroup() &&
           (files.size() > 1 || !combined.empty() || (files.size() == 1 && isDirectory(files.front())));
}

// Written by hand and not built from commands(), so a new command or form of one has to be added
// here as well.
std::string usageText()
{
    return "Usage: tracelume-cli COMMAND [options] FILE...\n"
           "\n"
           "Commands:\n"
           "  dump FILE                    print the decoded trace as JSON on standard output\n"
           "  plot FILE -o OUT.png         draw the trace with its events as a PNG\n"
           "  report FILE -o OUT.pdf       write the one-page PDF report of the trace\n"
           "  report FILE... -o OUT.pdf    one fibre's traces at several wavelengths on one page\n"
           "  report FILE... -o FOLDER     one report per fibre (files, or folders of *.sor)\n"
           "  report FILE... --combined OUT.pdf\n"
           "                               one document: the summary, then every fibre's report\n"
           "  report A.sor --other-end B.sor -o OUT.pdf\n"
           "                               one fibre measured from both ends on one page (folders: one page per pair)\n"
           "  summary FILE...              one summary row per trace, CSV or JSON, on standard output\n"
           "  summary FOLDER_A --other-end FOLDER_B\n"
           "                               one summary row per pair of traces, both directions averaged\n"
           "  analyse FILE                 Tracelume's own events of the trace, as JSON on standard output\n"
           "  edit FILE... (-o OUT | --in-place) [--cable-id T] [--fiber-id T] [--location-a T]\n"
           "       [--location-b T] [--operator T] [--comment T] [--events analysed [thresholds]]\n"
           "       [--accept-checksum-mismatch]\n"
           "                               save traces with corrected identifiers, locations, texts\n"
           "  bidir A.sor B.sor            one fibre measured from both ends: events and losses averaged, as JSON\n"
           "  cable FOLDER... [--reference REF.sor] [--format csv|json|xlsx] [-o FILE]\n"
           "                               a cable's joints and every fibre's loss at each\n"
           "\n"
           "Run tracelume-cli COMMAND --help for the options of a command.\n";
}

// Built from the command's row in commands() and the rows of kOptions. The labels are made first
// because the width of the longest one sets where the help texts start.
std::string commandHelp(Command command)
{
    const CommandSpec& c =
        *std::find_if(commands().begin(), commands().end(), [command](const auto& s) { return s.command == command; });
    std::vector<std::string> labels;
    // Starts from the argument's own label, so the Arguments line at the end shares the column of
    // the options.
    std::size_t width = c.arguments.size();
    for (Opt id : c.options) {
        labels.push_back(optionLabel(spec(id)));
        width = std::max(width, labels.back().size());
    }
    // Pads each label to width plus two: with a width of 20, "--quiet" (7 characters) gets 15
    // spaces. The label must not be longer than width, because the subtraction is unsigned and
    // would wrap.
    const auto line = [width](const std::string& label, std::string_view help) {
        return "  " + label + std::string(width - label.size() + 2, ' ') + std::string(help) + "\n";
    };
    std::string text = "Usage: tracelume-cli " + std::string(c.name) + " [options] " + std::string(c.arguments) + "\n" +
                       std::string(c.description) + "\n\nOptions:\n";
    for (std::size_t i = 0; i < c.options.size(); ++i) {
        std::string help(spec(c.options[i]).help);
        // The names of the code pages come from a function at run time, which the constexpr table
        // can't hold, so this one text is replaced here.
        if (c.options[i] == Opt::TextEncoding)
            help = "code page of texts that are not UTF-8: " + text::encodingNames() + " (default: automatic)";
        text += line(labels[i], help);
    }
    text += "\nArguments:\n" + line(std::string(c.arguments), c.argumentHelp);
    return text;
}

// NOLINTNEXTLINE(readability-function-cognitive-complexity): older than the limit, not split yet
Parsed parseArguments(int argc, const char* const* argv)
{
    // argv[0] is the program's name, so the command is argv[1] and its options and files start at
    // argv[2].
    if (argc < 2)
        return usageError("missing COMMAND");
    const std::string_view first = argv[1];
    // This form needs no command. A --help after a command is an ordinary option and is answered
    // in the loop below with that command's own help.
    if (first == "--help" || first == "-h") {
        Parsed p;
        p.out = usageText();
        return p;
    }
    if (first == "--version" || first == "-v") {
        Parsed p;
        p.out = std::string("tracelume-cli ") + TRACELUME_VERSION + "\n";
        return p;
    }
    // An iterator into the static list of commands, so it may be kept and used throughout the
    // parsing.
    const auto command =
        std::find_if(commands().begin(), commands().end(), [first](const CommandSpec& c) { return c.name == first; });
    if (command == commands().end())
        return usageError("unknown command \"" + printable(first) + "\"");

    Request r;
    r.command = command->command;
    Given given;
    bool optionsEnded = false;
    for (int i = 2; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // An argument is a file name when it has no leading dash, when "--" came earlier, or when
        // it is shorter than two characters, which covers a lone "-" and an empty argument. Files
        // and options may therefore be mixed in any order.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            r.files.emplace_back(arg);
            continue;
        }
        // Only the first one is dropped. Everything after it is a file name, even one that starts
        // with a dash or is itself "--".
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // "--name", "--name=value", "-x", "-xVALUE".
        const bool isLong = arg.starts_with("--");
        // Just the first equals sign separates name and value, so "--title=a=b" gives the title
        // "a=b". A short option has no such form: in "-o=x" the value is "=x".
        const std::size_t equals = isLong ? arg.find('=') : std::string_view::npos;
        // For "--jobs=4" the sign is at index 6, so the name is the 4 characters from index 2,
        // "jobs". For a short option it is the single letter after the dash.
        const std::string_view name =
            isLong ? arg.substr(2, equals == std::string_view::npos ? arg.npos : equals - 2) : arg.substr(1, 1);
        // Searches this command's options and not the whole table, which is how one name can mean
        // different things to different commands. The name must match in full; shortened forms are
        // not recognised.
        const auto known = std::find_if(command->options.begin(), command->options.end(), [&](Opt id) {
            const OptionSpec& o = spec(id);
            return isLong ? o.name == name : (o.shortName != '\0' && name.size() == 1 && o.shortName == name[0]);
        });
        // A long option is shown without its value. With no equals sign the position is npos, and
        // substr then gives the whole argument.
        if (known == command->options.end())
            return usageError("Unknown option '" + printable(isLong ? arg.substr(0, equals) : arg) + "'.");
        const OptionSpec& o = spec(*known);
        // Answered on the spot, before check, so "report --help" works without a file. A mistake
        // earlier on the line is still reported first.
        if (o.id == Opt::Help) {
            Parsed p;
            p.out = commandHelp(r.command);
            return p;
        }
        if (o.valueName.empty()) {
            // Without this test "--quiet=no" would turn the switch on, as the value would be
            // dropped.
            if (equals != std::string_view::npos || (!isLong && arg.size() > 2))
                return usageError("--" + std::string(o.name) + " takes no value");
            given.values.emplace_back(o.id, std::string());
            continue;
        }
        // The value is looked for after the equals sign, then attached to a short option as in
        // "-oOUT", then in the next argument. "--title=" gives an empty value and does not take
        // the next argument. The next one is taken whatever it starts with, so "--max-reflectance
        // -35" works.
        std::string value;
        if (equals != std::string_view::npos)
            value = std::string(arg.substr(equals + 1));
        else if (!isLong && arg.size() > 2)
            value = std::string(arg.substr(2));
        else if (i + 1 < argc)
            value = argv[++i];
        else
            return usageError("Missing value after '" + printable(arg) + "'.");
        given.values.emplace_back(o.id, std::move(value));
    }
    // Runs after the last argument, because the rules depend on options and files together and
    // these may come in any order.
    if (auto error = check(r, given))
        return usageError(*error);
    Parsed p;
    // The request is set only here, so help, the version and errors return without one.
    p.request = std::move(r);
    return p;
}

bool writeAll(std::FILE* stream, std::string_view text)
{
    // Cleared so that a caller finding 0 afterwards knows that no cause was given, and does not
    // print one left over from an earlier call.
    errno = 0;
    const bool written = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
    // The flush is part of the test because a short text may sit in the stream's buffer, where a
    // full disk or a closed pipe would not show until it is written out. ferror also catches a
    // failure from an earlier write to the stream.
    return written && std::fflush(stream) == 0 && !std::ferror(stream);
}

int finish(const Parsed& parsed)
{
    // A failure to write to standard error is ignored, as there is nowhere left to report it.
    if (!parsed.err.empty())
        writeAll(stderr, parsed.err);
    // When the output cannot be written the exit status is 1 in place of the parsed one, so a
    // script does not take a cut-off text for success.
    if (!parsed.out.empty() && !writeAll(stdout, parsed.out)) {
        const int err = errno;
        std::fprintf(stderr, "tracelume-cli: cannot write to standard output: %s\n",
                     err != 0 ? std::strerror(err) : "write error");
        return 1;
    }
    return parsed.status;
}

// Reads the whole text as one finite number, with a decimal point whatever the locale: "0.05",
// "+3" and "1e3" are numbers, while "0,05", " 5" and "3 dB" are not. Returns nullopt for anything
// it refuses, and leaves ranges to the caller.
std::optional<double> parseNumber(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    // from_chars takes no leading "+"; a user may well type one.
    std::string_view digits = text.front() == '+' ? text.substr(1) : text;
    // Refuses "+" alone, and "+-5", which would pass as -5 once the plus is taken off.
    if (digits.empty() || (digits.front() == '-' && text.front() == '+'))
        return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars is content with a number at the start of the text, so the end is compared as
    // well. It also reads "inf" and "nan", which isfinite then rejects.
    if (ec != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Makes text from outside fit to show on a terminal by putting a question mark for each control
// character. Other bytes pass unchanged, so UTF-8 letters survive.
std::string printable(std::string_view text, bool keepNewlines)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // As a plain char a byte from 0x80 up may be negative, and would then count as below 0x20
        // and be replaced.
        const auto u = static_cast<unsigned char>(text[i]);
        // C1 controls as UTF-8 (U+0080 to U+009F) act as escapes on some terminals too.
        const bool c1 = u == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0 &&
                        static_cast<unsigned char>(text[i + 1]) >= 0x80;
        // Skips the second byte, so the pair becomes one question mark: 0xC2 0x9B gives "?", while
        // 0xC2 0xB0, the degree sign, is kept as it is.
        if (c1)
            ++i;
        const bool control = (u < 0x20 && !(keepNewlines && u == '\n')) || u == 0x7f || c1;
        out += control ? '?' : text[i];
    }
    return out;
}

} // namespace cli
