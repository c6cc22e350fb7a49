// `import tracelume`: the trace reader, the analysis, a pair from both ends, the
// edit's saving and the summary, from Python. A thin layer: each function calls what
// the command-line command of the same job calls, so that it returns what that
// command prints. Reading goes through the same decoder that is fuzzed
// (sor::ReadSorFile / sor::DecodeSor); no file can crash the interpreter, only raise
// TraceError. The GIL is let go while the C++ works.
#include "analysis/analysis.h"
#include "analysis/eventChoice.h"
#include "analysis/linkFigures.h"
#include "bidir/bidir.h"
#include "edit/traceEdit.h"
#include "json/analysisJson.h"
#include "outfile/outputFile.h"
#include "profile/profile.h"
#include "sor/fiberEnd.h"
#include "sor/fiberRules.h"
#include "sor/linkEvents.h"
#include "sor/metres.h"
#include "sor/otdrRawData.h"
#include "sor/textParts.h"
#include "sor/traceText.h"
#include "summary/profileRows.h"
#include "summary/summaryRun.h"
#include "summary/traceSummary.h"
#include "summary/workers.h"
#include "text/codePage.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

namespace py = pybind11;

namespace {

// What the C++ side refused (a file that cannot be read, a pair that does not pair, a
// save that the edit's rules refuse); Python sees it as tracelume.TraceError.
struct TraceFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One decoded trace as Python holds it: the record with its file's bytes (the writer
// and pickling need them) but not their hex text, which only decoding needs (a save
// decodes the bytes again); the samples' distances in metres, made at their first
// reading (with the GIL held) and kept, so that a trace only analysed or summed up
// never pays for them. The levels need no copy: they are read where the record keeps
// them.
struct Trace {
    // No function here changes the record once traceOf has filled it. The level arrays point
    // straight into its DataPoints, and the calls that let the GIL go read it while other Python
    // threads may be reading it too, so a later change to it would break both.
    sor::OtdrRawData record;
    std::vector<sor::Warning> warnings;
    // Empty until distancesM first runs. Once an array has been made over the vector, its buffer
    // must not be reallocated or replaced, because NumPy keeps only the raw address.
    std::optional<std::vector<double>> distances; // metres, one per sample

    // There is no lock of its own: two threads calling it at once are kept apart only by the GIL,
    // so it must not be called inside a gil_scoped_release block. The reference stays good for as
    // long as the Trace lives.
    const std::vector<double>& distancesM()
    {
        if (!distances) {
            // Setting the optional even when there are no samples marks the work as done, so an
            // empty trace is not converted again at each reading.
            distances.emplace();
            distances->reserve(record.DataPoints.size());
            for (const auto& point : record.DataPoints)
                distances->push_back(sor::metresOf(point.first));
        }
        return *distances;
    }
};

// The decoded trace, or TraceFailure with the reader's reason. Runs without the GIL.
std::shared_ptr<Trace> traceOf(sor::SorResult result)
{
    // Checked before the record is touched, so a failed decode never becomes a Trace. The callers'
    // gil_scoped_release takes the GIL back while the exception unwinds, before pybind11 turns it
    // into a Python one.
    if (result.error)
        throw TraceFailure(*result.error);
    auto trace = std::make_shared<Trace>();
    // Moved, not copied, because the record holds both the samples and the file's bytes. Content
    // has to stay in it: pickling stores those bytes and write decodes them again.
    trace->record = std::move(result.record);
    trace->record.HexContent = std::string(); // twice the file's size, for decoding only
    trace->warnings = std::move(result.warnings);
    return trace;
}

// A path (str, bytes or os.PathLike) as the file system's bytes.
std::string fsPath(const py::handle& path)
{
    // os.fsencode takes all three kinds and raises TypeError for anything else, so no type check
    // is needed here. It is a Python call, so paths have to be converted before the GIL is let go.
    return py::module_::import("os").attr("fsencode")(path).cast<std::string>();
}

// The way back from fsPath: the file system's encoding and its error handler are used both ways,
// so a name that is not valid text still returns as a str that Python can open.
py::object fsName(const std::string& bytes)
{
    // The C function hands over a new reference, so it is stolen rather than borrowed; borrowing
    // would leak one string per call.
    return py::reinterpret_steal<py::object>(
        PyUnicode_DecodeFSDefaultAndSize(bytes.data(), static_cast<Py_ssize_t>(bytes.size())));
}

// Text that should be UTF-8 but comes from a file: never a decoding error.
py::str utf8(const std::string& text)
{
    // With "replace", bytes that are not UTF-8 become U+FFFD instead of raising: the bytes 41 FF
    // give "A" followed by the replacement character.
    return py::reinterpret_steal<py::str>(
        PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace"));
}

// A missing value, a NaN and an infinity all become None, so Python code has one test for "not
// known". The value is looked at only after the optional is known to hold one.
py::object optional(const std::optional<double>& v)
{
    return v && std::isfinite(*v) ? py::object(py::float_(*v)) : py::object(py::none());
}

// As the analysis' and the pair's documents print it.
py::object printed(const std::optional<double>& v)
{
    // The rounded value goes through optional() as well, so a figure that is not finite is None
    // here too and not a NaN in a tuple.
    return v ? optional(json::toThousandths(*v)) : py::object(py::none());
}

// A str can itself be iterated, so without this test read("a.sor") would be taken for five paths
// of one character each. PathLike is an abstract class that accepts any object with __fspath__,
// pathlib's paths included.
bool isSinglePath(const py::handle& arg)
{
    const py::module_ os = py::module_::import("os");
    return py::isinstance<py::str>(arg) || py::isinstance<py::bytes>(arg) || py::isinstance(arg, os.attr("PathLike"));
}

// Takes one path or any iterable of them, a generator included, which is used up by it. Order and
// duplicates are kept, and readMany relies on the order to match its results to the paths.
std::vector<std::string> fsPaths(const py::handle& arg)
{
    std::vector<std::string> paths;
    if (isSinglePath(arg)) {
        paths.push_back(fsPath(arg));
        return paths;
    }
    for (const py::handle item : arg)
        paths.push_back(fsPath(item));
    return paths;
}

// The value classes: named tuples, so that they compare, print, pickle and turn into
// dicts (`_asdict()`, a DataFrame's rows) without any code of ours.
struct Types {
    // These are null until bindValueTypes fills them at import; the functions that build results
    // call them as constructors, so none of those may run before that.
    py::object event;
    py::object analysedEvent;
    py::object section;
    py::object thresholds;
    py::object analysis;
    py::object span;
    py::object pairedEvent;
    py::object pair;
    py::object warning;
};

// One table for the whole process, reached through a function so that the binding code and the
// result builders share it without passing it around.
Types& types()
{
    static Types* t = new Types(); // lives as long as the interpreter; never destroyed after it
    return *t;
}

// Values are later given to the returned type by position, so the order in `fields` is a contract
// with the code that builds the tuples: a wrong count raises TypeError, but two swapped numbers
// would go unnoticed.
py::object namedTuple(py::module_& m, const char* name, const char* fields, const char* doc)
{
    // Pickle finds a class by its module and name, so the module has to be given here and the
    // class stored on it under the same name; otherwise tuples could not be sent to another
    // process.
    py::object type =
        py::module_::import("collections").attr("namedtuple")(name, fields, py::arg("module") = "tracelume");
    type.attr("__doc__") = doc;
    m.attr(name) = type;
    return type;
}

// Thresholds the user gave, each checked against the values the analysis can use.
analysis::GivenThresholds givenThresholds(const std::optional<double>& splice, const std::optional<double>& reflectance,
                                          const std::optional<double>& end)
{
    // The middle element is a reference to the caller's parameter, not a copy, which is fine
    // because the table does not outlive the call. Its order decides which bad threshold is
    // reported when several are wrong.
    const std::tuple<const char*, const std::optional<double>&, analysis::ThresholdRange> given[] = {
        {"splice_threshold", splice, analysis::kSpliceLossRange},
        {"reflectance_threshold", reflectance, analysis::kReflectanceRange},
        {"end_threshold", end, analysis::kEndOfFiberRange},
    };
    // A threshold not given is skipped. The numbers in the message are formatted by Python, so
    // 0.05 reads "0.05" and not "0.050000"; this needs the GIL, so callers check thresholds before
    // letting it go.
    for (const auto& [name, value, range] : given)
        if (value && !range.holds(*value))
            throw py::value_error(std::string(name) + " takes a number of dB from " +
                                  py::str(py::float_(range.low)).cast<std::string>() + " to " +
                                  py::str(py::float_(range.high)).cast<std::string>() + ", not " +
                                  py::str(py::float_(*value)).cast<std::string>());
    // Thresholds not given stay empty instead of being filled in here, so that the analysis can
    // still tell a user's choice from its own fallback.
    return {splice, reflectance, end};
}

// Turns a keyword's text into the enum before any work starts, so a misspelt name is a ValueError
// at once and not a failure after long reading.
analysis::EventSource eventSource(const std::string& name)
{
    const auto source = analysis::eventSourceFromName(name);
    if (!source)
        throw py::value_error("events takes \"stored\", \"analysed\" or \"auto\", not \"" + name + "\"");
    return *source;
}

std::optional<double> positive(const char* name, const std::optional<double>& v)
{
    // None passes through as "not given". Zero, negative numbers, NaN and infinity are refused;
    // the finite test is needed because infinity is greater than 0.
    if (v && !(std::isfinite(*v) && *v > 0))
        throw py::value_error(std::string(name) + " takes a positive number");
    return v;
}

// --- the trace ---------------------------------------------------------------------

std::string warningKindName(sor::WarningKind kind)
{
    // There is no default case, so a compiler that warns about unhandled enumerators points here
    // when a kind is added. The strings are part of the Python interface and are listed again in
    // ReaderWarning's doc text, which has to be kept in step.
    switch (kind) {
    case sor::WarningKind::MissingBlock:
        return "missing_block";
    case sor::WarningKind::TruncatedBlock:
        return "truncated_block";
    case sor::WarningKind::BlockMapNotUsed:
        return "block_map_not_used";
    case sor::WarningKind::EventsSearched:
        return "events_searched";
    case sor::WarningKind::EventsUnreadable:
        return "events_unreadable";
    case sor::WarningKind::ChecksumMismatch:
        return "checksum_mismatch";
    case sor::WarningKind::NoDistances:
        return "no_distances";
    }
    // Reached only by a value outside the cases above; it keeps the function defined for one and
    // gives Python a name instead of an exception.
    return "unknown";
}

// Builds a new list at each call, so a caller may change what it gets without touching the trace.
// Values are not rounded here, unlike those of analysisObject, which go through printed().
py::list storedEvents(const sor::OtdrRawData& record)
{
    // The launch and the end are found once before the loop, because an event's kind depends on
    // which events hold those two places in the whole trace, not on its own fields alone.
    const sor::OTDREvent* launch = sor::linkEvents(record).launch;
    const sor::OTDREvent* end = sor::fiberEndEvent(record);
    py::list events;
    for (const auto& [number, e] : record.Events) {
        // A splice loss that is not finite counts as not stored, so the tuple carries None for it.
        const std::optional<double> loss = std::isfinite(e.SpliceLoss) ? std::optional(e.SpliceLoss) : std::nullopt;
        events.append(types().event(number, optional(sor::eventMetres(e)),
                                    std::string(analysis::kindName(analysis::storedEventKind(e, launch, end))),
                                    optional(loss), optional(e.RefLoss), utf8(sor::bytesAsUtf8(e.EventType))));
    }
    return events;
}

// A text of the trace as the user reads it (in the trace's own code page when it is not UTF-8).
py::str traceText(const Trace& t, const std::string& stored)
{
    // The code page is worked out from the trace as a whole, with the automatic choice; these
    // properties take no encoding, unlike summary's text_encoding. The text is decoded at each
    // reading and not kept.
    return utf8(text::decodeText(stored, sor::traceCodePage(t.record, text::Encoding::Automatic)));
}

// An array over memory the trace holds, read-only; it keeps the trace alive.
py::array samples(const py::object& self, const double* first, std::size_t count, std::size_t stride)
{
    // Passing `self` as the base makes pybind11 wrap the memory and hold a reference to the Trace;
    // without a base it would copy the data. The stride is in bytes, which lets one function serve
    // both packed doubles and one member of a pair.
    py::array array(py::dtype::of<double>(), {static_cast<py::ssize_t>(count)}, {static_cast<py::ssize_t>(stride)},
                    first, self);
    // With a base that is not an array, pybind11 marks the result writeable. Clearing the bit
    // stops an assignment such as t.levels_db[0] = 1 from changing the record that the analysis
    // and the other views read.
    py::detail::array_proxy(array.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
    return array;
}

// Takes the Python object and not a Trace&, because the array needs that object as its base. The
// cast is to a non-const Trace since the first call fills the distances.
py::array distancesArray(const py::object& self)
{
    const std::vector<double>& metres = self.cast<Trace&>().distancesM();
    return samples(self, metres.data(), metres.size(), sizeof(double));
}

// The levels where the record keeps them: the second of each (distance, level) pair.
py::array levelsArray(const py::object& self)
{
    const auto& points = self.cast<const Trace&>().record.DataPoints;
    using Point = std::decay_t<decltype(points)>::value_type;
    // The stride is right only if a point is exactly two doubles with no padding. With 8-byte
    // doubles a point takes 16 bytes, so level i lies 16 * i bytes after the first level.
    static_assert(sizeof(Point) == 2 * sizeof(double));
    // front() on an empty vector is undefined, so an array of no samples gets this address
    // instead. It is never read, as the count is 0, and it is static so that the address outlives
    // the call.
    static const double none = 0;
    return samples(self, points.empty() ? &none : &points.front().second, points.size(), sizeof(Point));
}

// Used for unpickling. Both arguments are already C++ strings, so nothing of Python's is touched
// while the GIL is free, and the bytes are moved on to the decoder instead of being copied again.
std::shared_ptr<Trace> decoded(std::string bytes, const std::string& fileName)
{
    const py::gil_scoped_release free;
    return traceOf(sor::DecodeSor(std::move(bytes), fileName));
}

// Reads on the calling thread, without a pool, and throws the reader's reason directly.
std::shared_ptr<Trace> readOne(const std::string& path)
{
    const py::gil_scoped_release free;
    return traceOf(sor::ReadSorFile(path));
}

py::list readMany(const std::vector<std::string>& paths, std::optional<int> jobs)
{
    // Both vectors get their full size before any thread starts, and each task writes only at its
    // own index, so no lock is needed and the results keep the order of the paths whichever file
    // finishes first.
    std::vector<std::shared_ptr<Trace>> traces(paths.size());
    std::vector<std::optional<std::string>> errors(paths.size());
    {
        const py::gil_scoped_release free;
        // The flag is never set, so a file that fails does not stop the reading of the others.
        const std::atomic<bool> never{false};
        // hardware_concurrency may return 0 when the number of cores is not known, hence the lower
        // bound of 1. A `jobs` given by the user has already been checked by read.
        const int threads = jobs.value_or(static_cast<int>(std::max(1U, std::thread::hardware_concurrency())));
        summary::forEachIndex(
            paths.size(), threads, never,
            [&](std::size_t i) {
                // A file that cannot be read puts its reason in its own slot instead of throwing
                // from the worker. The error is looked at before traceOf, which would throw for
                // it.
                sor::SorResult read = sor::ReadSorFile(paths[i]);
                if (read.error)
                    errors[i] = std::move(read.error);
                else
                    traces[i] = traceOf(std::move(read));
            },
            [&](std::size_t i, const std::string& reason) { errors[i] = paths[i] + ": " + reason; });
    }
    // Python objects are made only from here on, with the GIL held again; the workers handled
    // nothing but C++ values.
    py::list out;
    // Failures are raised in the order of the paths, not of the threads: for a, b and c with b and
    // c unreadable, b's reason is raised even if c failed first. The traces that were read are
    // dropped, so the caller gets the whole list or an exception.
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (errors[i])
            throw TraceFailure(*errors[i]);
        out.append(py::cast(traces[i]));
    }
    return out;
}

py::object read(const py::object& pathOrPaths, std::optional<int> jobs)
{
    // Checked before the kind of argument is known, so jobs=0 is refused for a single path as
    // well, although a single read does not use it.
    if (jobs && *jobs < 1)
        throw py::value_error("jobs takes a whole number of 1 or more");
    // The result's type follows the argument's: one path gives a Trace, an iterable gives a list,
    // even when it holds only one path.
    if (isSinglePath(pathOrPaths))
        return py::cast(readOne(fsPath(pathOrPaths)));
    return readMany(fsPaths(pathOrPaths), jobs);
}

void bindTrace(py::module_& m)
{
    // The holder must be shared_ptr because read and unpickling return the trace in one. No
    // constructor is bound, so Python gets a Trace only by reading a file or unpickling. Property
    // values are worked out at each access, apart from the distances, which the trace keeps.
    py::class_<Trace, std::shared_ptr<Trace>> trace(m, "Trace", R"(One decoded trace file, as tracelume.read returns it.

Distances are metres from the instrument's zero, levels dB; texts are str, read in
the trace's own code page where they are not UTF-8. A value the file does not hold
is None. Traces pickle (as their file's bytes, decoded again when unpickled).)");
    trace.def_property_readonly(
        "path", [](const Trace& t) { return fsName(t.record.FileName); }, "The path the trace was read from.");
    trace.def_property_readonly(
        "wavelength_nm", [](const Trace& t) { return optional(sor::wavelengthNm(t.record)); },
        "The wavelength in nm: the nominal one, else the measured one; None without either.");
    trace.def_property_readonly(
        "pulse_width_ns",
        [](const Trace& t) -> py::object {
            // The list may be empty, and front() would then be undefined, so None is returned
            // before it is reached.
            const auto& widths = t.record.FixedParams.PulseWidth;
            return widths.empty() ? py::object(py::none()) : py::object(py::int_(widths.front()));
        },
        "The first pulse width in ns; None when the trace lists none.");
    trace.def_property_readonly(
        "ior", [](const Trace& t) { return t.record.FixedParams.IOR; }, "The group index (e.g. 1.4682).");
    trace.def_property_readonly(
        "cable_id", [](const Trace& t) { return traceText(t, t.record.GeneralParams.CableID); }, "The cable id.");
    trace.def_property_readonly(
        "fiber_id", [](const Trace& t) { return traceText(t, t.record.GeneralParams.FiberID); }, "The fibre id.");
    trace.def_property_readonly(
        "location_a", [](const Trace& t) { return traceText(t, t.record.GeneralParams.LocationA); },
        "The originating location.");
    trace.def_property_readonly(
        "location_b", [](const Trace& t) { return traceText(t, t.record.GeneralParams.LocationB); },
        "The terminating location.");
    trace.def_property_readonly(
        "operator", [](const Trace& t) { return traceText(t, t.record.GeneralParams.Operator); }, "The operator.");
    trace.def_property_readonly(
        "comment", [](const Trace& t) { return traceText(t, t.record.GeneralParams.Comment); }, "The comment.");
    trace.def_property_readonly(
        "supplier", [](const Trace& t) { return traceText(t, t.record.SupplierParams.OTDRSupplier); },
        "The instrument's maker as stored.");
    trace.def_property_readonly(
        "date_time",
        [](const Trace& t) -> py::object {
            const auto& when = t.record.FixedParams.DateTime;
            return when ? py::object(py::int_(*when)) : py::object(py::none());
        },
        "When the trace was taken, seconds since 1970-01-01 UTC; None when not stored.");
    trace.def_property_readonly(
        "fiber_length_m", [](const Trace& t) { return optional(sor::fiberEndMetres(t.record)); },
        "The end of the fibre's position in metres (its end-of-fibre event); None without one.");
    trace.def_property_readonly(
        "total_loss_db", [](const Trace& t) { return optional(t.record.TotalLoss); },
        "The stored total loss in dB; None when the trace stores none.");
    trace.def_property_readonly(
        "orl_db", [](const Trace& t) { return optional(t.record.ORL); },
        "The stored optical return loss in dB; None when the trace stores none.");
    // Three outcomes: True, False and None. None also counts as false in Python, so code that
    // looks for a mismatch should test `is False`.
    trace.def_property_readonly(
        "checksum_ok",
        [](const Trace& t) -> py::object {
            const auto& ok = t.record.ChecksumOk;
            return ok ? py::object(py::bool_(*ok)) : py::object(py::none());
        },
        "Whether the stored checksum matched the file's bytes; None when the file stores none.");
    // Bound as a free function on the Python object, as is levels_db, because the array has to
    // keep that object alive, which a plain Trace& could not give it.
    trace.def_property_readonly(
        "distances_m", &distancesArray,
        "The samples' distances in metres, a read-only float64 array (made once, then the trace's own).");
    trace.def_property_readonly(
        "levels_db", &levelsArray,
        "The samples' levels in dB, a read-only float64 array over the trace's own memory (no copy).");
    trace.def_property_readonly(
        "events", [](const Trace& t) { return storedEvents(t.record); },
        "The trace's stored key events as Event tuples, by number.");
    // Made when asked for, from the warnings kept at decoding. A trace can be read successfully
    // and still have entries here; only a failure of the whole read raises TraceError.
    trace.def_property_readonly(
        "warnings",
        [](const Trace& t) {
            py::list out;
            for (const sor::Warning& w : t.warnings)
                out.append(types().warning(utf8(w.block), warningKindName(w.kind), utf8(w.text)));
            return out;
        },
        "What the reader could not read as the trace says, as ReaderWarning tuples.");
    // Defining a length also decides the truth value in Python: a trace with no samples counts as
    // false in `if trace:`, so a check for None has to be written as one.
    trace.def(
        "__len__", [](const Trace& t) { return t.record.DataPoints.size(); }, "The number of samples.");
    trace.def(
        "__repr__",
        [](const py::object& self) {
            // The path goes through Python's own repr, which quotes it and escapes the lone
            // surrogates that stand for undecodable bytes; the cast to a UTF-8 string would fail
            // on those if they were left in.
            const Trace& t = self.cast<const Trace&>();
            return "<tracelume.Trace " + py::repr(fsName(t.record.FileName)).cast<std::string>() + ", " +
                   std::to_string(t.record.DataPoints.size()) + " samples>";
        });
    // The state is two bytes objects, the path and the file's content, so no text encoding is
    // involved. Warnings and distances are left out because decoding yields them again.
    trace.def(py::pickle(
        [](const Trace& t) { return py::make_tuple(py::bytes(t.record.FileName), py::bytes(t.record.Content)); },
        [](const py::tuple& state) {
            // Checked before the elements are taken, so a state of another shape gives a plain
            // ValueError.
            if (state.size() != 2)
                throw py::value_error("not the state of a tracelume.Trace");
            // The state has the path first and the content second, while decoded takes them the
            // other way round. The content is decoded as on a first read, so TraceError is
            // possible here too.
            return decoded(state[1].cast<std::string>(), state[0].cast<std::string>());
        }));
}

// --- the analysis, a pair, the summary, saving -------------------------------------

py::object analysisObject(const analysis::Analysis& a, const analysis::LinkFigures& link)
{
    // The appended values must follow the field order of AnalysedEvent as bindValueTypes declares
    // it, and likewise for the section, span and analysis tuples below.
    py::list events;
    // Events are numbered by their place in the list, from 1, and ghosts take a number as well.
    // These are not the stored events' numbers, so the two must not be matched by number.
    long long number = 0;
    // in_span is false for a ghost even when its position lies between the cords, so a filter on
    // in_span alone leaves the ghosts out.
    for (const analysis::Event& e : a.events)
        events.append(types().analysedEvent(++number, printed(e.position), std::string(analysis::kindName(e.kind)),
                                            printed(e.loss), printed(e.reflectance), e.saturated, e.ghost,
                                            std::string(analysis::methodName(e.method)), printed(e.attenuation),
                                            !e.ghost && analysis::inSpan(link.span, e.position)));
    py::list sections;
    for (const analysis::Section& s : a.sections)
        sections.append(types().section(printed(s.from), printed(s.to), printed(s.length), printed(s.loss),
                                        printed(s.attenuation)));
    // The thresholds are passed as they were used, without the rounding of the measured values, so
    // the caller sees the exact numbers.
    const py::object thresholds =
        types().thresholds(a.thresholds.spliceLoss, a.thresholds.reflectance, a.thresholds.endOfFiber);
    const py::object span = types().span(printed(link.span.start), printed(link.span.end), printed(link.length),
                                         printed(link.loss), printed(link.attenuation));
    return types().analysis(events, sections, printed(a.fiberLength), printed(a.totalLoss), span, thresholds);
}

// A cord's length as the command line takes it: 0 (or None) for none, up to 100 km.
double cordLength(const char* name, const std::optional<double>& metres)
{
    constexpr double kLongestCord = 100'000;
    if (!metres)
        return 0;
    // Both limits are allowed: 0 and 100000 pass, -1 and 100000.5 do not. The condition is written
    // as "not inside" so that NaN, for which both comparisons are false, is refused too.
    if (!(*metres >= 0 && *metres <= kLongestCord))
        throw py::value_error(std::string(name) + " takes a length in metres from 0 to 100000");
    return *metres;
}

py::object analyse(const Trace& t, std::optional<double> splice, std::optional<double> reflectance,
                   std::optional<double> end, std::optional<double> launchCable, std::optional<double> receiveCable)
{
    // All arguments are checked first, while the GIL is held, because raising a ValueError with
    // its message needs Python.
    const analysis::GivenThresholds given = givenThresholds(splice, reflectance, end);
    const sor::Cords cords{cordLength("launch_cable", launchCable), cordLength("receive_cable", receiveCable)};
    // Declared outside the block so that the results outlive it: they are filled without the GIL
    // and turned into Python objects after it is taken back.
    analysis::Analysis found;
    analysis::LinkFigures link;
    {
        const py::gil_scoped_release free;
        // The order matters: the link is measured on the events this call finds, so measureLink
        // cannot run before it. The cords do not affect the search, only the link's figures.
        found = analysis::analyseRecord(t.record, given);
        link = analysis::measureLink(analysis::traceInput(t.record), found.events, cords);
    }
    return analysisObject(found, link);
}

// Shared figures and those of each direction are passed side by side, in the field order of
// PairedEvent and Pair. A swap of AB and BA would still give plausible numbers, so check both
// places when a field is added.
py::object pairObject(const bidir::Result& r)
{
    py::list events;
    for (const bidir::PairedEvent& e : r.events)
        events.append(types().pairedEvent(
            printed(e.position), std::string(analysis::kindName(e.kind)), printed(e.lossAB), printed(e.lossBA),
            printed(e.loss), printed(e.reflectanceAB), printed(e.reflectanceBA), printed(e.reflectance), e.oneSided));
    py::list warnings;
    // Each note goes through two steps: bytesAsUtf8 on the raw text, then utf8(), which makes the
    // str without ever raising a decoding error.
    for (const std::string& w : r.warnings)
        warnings.append(utf8(sor::bytesAsUtf8(w)));
    return types().pair(events, printed(r.fiberLength), printed(r.fiberLengthAB), printed(r.fiberLengthBA),
                        printed(r.totalLoss), printed(r.totalLossAB), printed(r.totalLossBA), printed(r.matchTolerance),
                        printed(r.shift), warnings);
}

py::object pair(const Trace& ab, const Trace& ba, const std::string& events, std::optional<double> matchTolerance,
                std::optional<double> splice, std::optional<double> reflectance, std::optional<double> end)
{
    // One choice of source and thresholds serves both traces, but chosenEvents is called for each
    // trace by itself, so with "auto" the decision is made per trace.
    const analysis::EventChoice choice{eventSource(events), givenThresholds(splice, reflectance, end)};
    const bidir::Options options{positive("match_tolerance", matchTolerance)};
    bidir::Result result;
    {
        const py::gil_scoped_release free;
        // The first trace is the A to B direction and the second the B to A one; the order of the
        // arguments decides which values end up in the _ab and _ba fields.
        result = bidir::pairTraces(ab.record, bidir::chosenEvents(ab.record, choice), ba.record,
                                   bidir::chosenEvents(ba.record, choice), options);
    }
    // Checked before the result is converted, so a refused pair raises its reason and never
    // returns a half-filled Pair.
    if (result.error)
        throw TraceFailure(*result.error);
    return pairObject(result);
}

// Carries summary's keyword arguments from the bound lambda to summaryRows. The lambda fills it by
// position, so a member added or moved here needs the same change there.
struct SummaryArgs {
    std::optional<std::string> profile;
    // Still a Python object, turned into a path only in summaryRows, so this struct may be copied
    // or destroyed only with the GIL held.
    std::optional<py::object> otherEnd;
    bool recursive = false;
    analysis::EventChoice events;
    summary::Thresholds limits;
    std::optional<double> matchTolerance;
    text::Encoding encoding = text::Encoding::Automatic;
    std::optional<long long> firstFiberNo;
};

text::Encoding textEncoding(const std::string& name)
{
    const auto encoding = text::encodingFromName(name);
    if (!encoding)
        throw py::value_error("text_encoding takes one of " + text::encodingNames() + ", not \"" + name + "\"");
    return *encoding;
}

// Runs the command's own rows and JSON writer and then parses the text, instead of building dicts
// by hand, so keys, rounding and missing values follow the command's output without a second list
// of fields to maintain.
py::object summaryRows(const py::object& paths, const SummaryArgs& args)
{
    summary::SummaryRequest run;
    run.files = fsPaths(paths);
    if (args.otherEnd)
        run.otherEnd = fsPath(*args.otherEnd);
    run.recursive = args.recursive;
    run.limits = args.limits;
    run.events = args.events;
    run.matchTolerance = positive("match_tolerance", args.matchTolerance);
    run.encoding = args.encoding;
    run.firstFiberNo = args.firstFiberNo;
    // Has to outlive the run: the request holds only a raw pointer to the profile, so declaring
    // this inside the `if` would leave that pointer dangling.
    std::optional<profile::Profile> chosen;
    if (args.profile) {
        profile::ProfileResult found = profile::findProfile(*args.profile);
        if (found.error)
            throw py::value_error("profile: " + *found.error);
        // The limits given as arguments are combined with the profile here, and run.limits keeps
        // them as given for the JSON writer.
        chosen = summary::withFreeLimits(std::move(*found.profile), args.limits);
        run.profile = &*chosen;
    }
    std::string document;
    {
        // Covers both the reading of the files and the writing of the JSON. The request holds only
        // C++ values by now, so nothing in it needs Python.
        const py::gil_scoped_release free;
        document = summary::summaryJson(summary::summaryRows(run), run.limits);
    }
    // Bytes that are not UTF-8 have been replaced by this point, so the parser always gets a
    // proper str.
    return py::module_::import("json").attr("loads")(utf8(document));
}

// Three stages in a fixed order: check the output path, decode and save without the GIL, then
// report in Python. A refusal at the first stage means that nothing is decoded or written.
std::string write(const Trace& t, const py::object& path, const edit::EditChoices& choices, bool inPlace)
{
    const std::string output = fsPath(path);
    // Both outcomes are kept as values and raised after the block, so that a refused path and a
    // failed save are reported in the same way.
    std::optional<std::string> refused;
    edit::SaveOutcome saved;
    {
        const py::gil_scoped_release free;
        // Without in_place, the trace's own path is passed as one that the output must not be;
        // with it, that exception is dropped and the remaining checks still apply.
        refused = inPlace ? outfile::checkOutput(output) : outfile::checkOutput(output, {t.record.FileName});
        if (!refused) {
            // The writer reads the block map from the hex text as well, which the trace let go.
            const sor::SorResult again = sor::DecodeSor(t.record.Content, t.record.FileName);
            // A failed decode is put where a failed save would be, so both reach Python through
            // the one test below.
            if (again.error)
                saved.error = again.error;
            else
                saved = edit::saveEdited(again.record, output, choices);
        }
    }
    if (refused)
        throw TraceFailure(*refused);
    // When the stored checksum is the reason, the message also names the Python keyword that
    // allows the save, since the C++ text cannot know about it.
    if (saved.error)
        throw TraceFailure(*saved.error +
                           (saved.checksumRefused ? " (accept_checksum_mismatch=True saves it anyway)" : ""));
    // Notes are issued after the save, so under a filter that turns warnings into exceptions the
    // call raises although the file has already been written.
    const py::object warn = py::module_::import("warnings").attr("warn");
    for (const std::string& note : saved.notes)
        warn(utf8(note), py::arg("stacklevel") = 2);
    return saved.changes;
}

// The field names are the public attribute names in Python. Each string has to match, in number
// and order, the call that builds the tuple: storedEvents, analysisObject, pairObject or the
// warnings property.
void bindValueTypes(py::module_& m)
{
    Types& t = types();
    t.event = namedTuple(m, "Event", "number position_m kind loss_db reflectance_db code",
                         "A stored key event: its number, position (m, None when unknown), kind (launch, "
                         "reflective, non-reflective, gainer, end), splice loss and reflectance (dB, None when "
                         "not stored) and the stored type code.");
    t.analysedEvent = namedTuple(m, "AnalysedEvent",
                                 "number position_m kind loss_db reflectance_db saturated ghost method "
                                 "attenuation_db_km in_span",
                                 "An event the analysis found, as `tracelume-cli analyse` prints it (three decimals).");
    t.section = namedTuple(m, "Section", "from_m to_m length_m loss_db attenuation_db_km",
                           "The fibre between two events of the analysis.");
    t.thresholds = namedTuple(m, "Thresholds", "splice_loss_db reflectance_db end_of_fiber_db",
                              "The thresholds an analysis used.");
    t.span = namedTuple(m, "Span", "start_m end_m length_m loss_db attenuation_db_km",
                        "The link between the launch and receive cords (from the launch to the end without them): "
                        "where it lies, its loss from the fibre's levels at both ends, its fibre's attenuation.");
    t.analysis = namedTuple(m, "Analysis", "events sections fiber_length_m total_loss_db span thresholds",
                            "What `tracelume-cli analyse` prints, as values.");
    t.pairedEvent = namedTuple(m, "PairedEvent",
                               "position_m kind loss_ab_db loss_ba_db loss_db reflectance_ab_db reflectance_ba_db "
                               "reflectance_db one_sided",
                               "An event of a fibre measured from both ends, on the A to B axis.");
    t.pair = namedTuple(m, "Pair",
                        "events fiber_length_m fiber_length_ab_m fiber_length_ba_m total_loss_db total_loss_ab_db "
                        "total_loss_ba_db match_tolerance_m shift_m warnings",
                        "What `tracelume-cli bidir` prints, as values.");
    t.warning = namedTuple(m, "ReaderWarning", "block kind text",
                           "What the reader could not read as the trace says: the block, the kind "
                           "(missing_block, truncated_block, block_map_not_used, events_searched, "
                           "events_unreadable, checksum_mismatch, no_distances) and the log's line.");
}

// Each py::arg goes with the C++ parameter at the same place, and its name is the keyword callers
// use, so renaming one breaks their code. None reaches the C++ side as an empty optional.
void bindFunctions(py::module_& m)
{
    m.def("read", &read, py::arg("path"), py::arg("jobs") = py::none(),
          R"(Reads a trace file; or, given a list of paths, reads them on a pool of `jobs` threads
(default: one per core) and returns the traces in the same order.
Raises TraceError with the reader's reason (naming the file) when a file cannot be read.)");
    m.def("analyse", &analyse, py::arg("trace"), py::arg("splice_threshold") = py::none(),
          py::arg("reflectance_threshold") = py::none(), py::arg("end_threshold") = py::none(),
          py::arg("launch_cable") = py::none(), py::arg("receive_cable") = py::none(),
          R"(Finds and measures the trace's events, as `tracelume-cli analyse` does. A threshold
left None is the trace's stored one, else the default. `launch_cable` and
`receive_cable` (metres) place the link's span between the cords. ValueError for a
threshold the analysis cannot use, or a cord's length outside 0 to 100000 m.)");
    // From kw_only on, arguments must be named, so that a row of bare numbers cannot be mistaken
    // for other thresholds. analyse has no such marker, so the order of its parameters is part of
    // its interface.
    m.def("bidir", &pair, py::arg("trace_ab"), py::arg("trace_ba"), py::kw_only(), py::arg("events") = "auto",
          py::arg("match_tolerance") = py::none(), py::arg("splice_threshold") = py::none(),
          py::arg("reflectance_threshold") = py::none(), py::arg("end_threshold") = py::none(),
          R"(One fibre measured from both ends, as `tracelume-cli bidir` prints it. `events`:
"stored", "analysed" or "auto" (the stored ones where a trace has any). Raises
TraceError when the pair is refused (one trace twice, other wavelengths, no end).)");
    m.def(
        "summary",
        [](const py::object& paths, const std::optional<std::string>& profileName,
           const std::optional<py::object>& otherEnd, bool recursive, const std::string& events,
           std::optional<double> maxSplice, std::optional<double> maxReflectance, std::optional<double> maxTotal,
           std::optional<double> maxEndReflectance, std::optional<double> matchTolerance, std::optional<double> splice,
           std::optional<double> reflectance, std::optional<double> end, const std::string& encoding,
           std::optional<long long> fiberNo) {
            // None means that no numbering was asked for, while 0 is a valid first number, so the
            // test is on the optional and not on the value.
            if (fiberNo && (*fiberNo < 0 || *fiberNo > summary::kMaxFirstFiberNo))
                throw py::value_error("fiber_no takes a whole number from 0 to " +
                                      std::to_string(summary::kMaxFirstFiberNo));
            // Filled by position in SummaryArgs' order. Braces evaluate from left to right, so
            // with several bad arguments the event source is reported first, then the thresholds,
            // then the encoding.
            const SummaryArgs args{profileName,
                                   otherEnd,
                                   recursive,
                                   {eventSource(events), givenThresholds(splice, reflectance, end)},
                                   {maxSplice, maxReflectance, maxTotal, maxEndReflectance},
                                   matchTolerance,
                                   textEncoding(encoding),
                                   fiberNo};
            return summaryRows(paths, args);
        },
        py::arg("paths"), py::kw_only(), py::arg("profile") = py::none(), py::arg("other_end") = py::none(),
        py::arg("recursive") = false, py::arg("events") = "auto", py::arg("max_splice_loss") = py::none(),
        py::arg("max_reflectance") = py::none(), py::arg("max_total_loss") = py::none(),
        py::arg("max_end_reflectance") = py::none(), py::arg("match_tolerance") = py::none(),
        py::arg("splice_threshold") = py::none(), py::arg("reflectance_threshold") = py::none(),
        py::arg("end_threshold") = py::none(), py::arg("text_encoding") = "auto", py::arg("fiber_no") = py::none(),
        R"(The rows of `tracelume-cli summary --format json` as dicts: one per trace file (or
folder's traces), or per pair with `other_end`. A trace that cannot be read is a row
with its "error". `fiber_no` numbers the fibres from it, `text_encoding` names the code
page of texts that are not UTF-8 ("auto" guesses it). ValueError for an unknown profile.)");
    m.def(
        "write",
        [](const Trace& t, const py::object& path, const std::optional<std::string>& cableId,
           const std::optional<std::string>& fiberId, const std::optional<std::string>& locationA,
           const std::optional<std::string>& locationB, const std::optional<std::string>& operatorName,
           const std::optional<std::string>& comment, const std::string& events, std::optional<double> splice,
           std::optional<double> reflectance, std::optional<double> end, bool acceptChecksumMismatch, bool inPlace) {
            edit::EditChoices choices;
            // None leaves the text as stored, while an empty string is passed on as a given text,
            // so the two are not the same to the editor.
            choices.texts.CableID = cableId;
            choices.texts.FiberID = fiberId;
            choices.texts.LocationA = locationA;
            choices.texts.LocationB = locationB;
            choices.texts.Operator = operatorName;
            choices.texts.Comment = comment;
            // Checked here and not through eventSource, which also takes "auto": a save needs a
            // definite answer on whether the stored events are replaced.
            if (events != "stored" && events != "analysed")
                throw py::value_error("write's events takes \"stored\" or \"analysed\", not \"" + events + "\"");
            choices.analysedEvents = events == "analysed";
            // Checked even when the stored events are kept, so a threshold out of range is a
            // ValueError with either choice.
            choices.thresholds = givenThresholds(splice, reflectance, end);
            choices.acceptChecksumMismatch = acceptChecksumMismatch;
            return write(t, path, choices, inPlace);
        },
        py::arg("trace"), py::arg("path"), py::kw_only(), py::arg("cable_id") = py::none(),
        py::arg("fiber_id") = py::none(), py::arg("location_a") = py::none(), py::arg("location_b") = py::none(),
        py::arg("operator") = py::none(), py::arg("comment") = py::none(), py::arg("events") = "stored",
        py::arg("splice_threshold") = py::none(), py::arg("reflectance_threshold") = py::none(),
        py::arg("end_threshold") = py::none(), py::arg("accept_checksum_mismatch") = false, py::arg("in_place") = false,
        R"(Saves the trace with the texts given (None keeps the stored one), by the rules of
`tracelume-cli edit`: never over the trace's own file unless `in_place`, never over a
device, replaced whole or not at all, and a trace whose stored checksum did not match
only with `accept_checksum_mismatch`. `events="analysed"` stores the analysis' events.
Returns what changed, in edit's words; the writer's notes come as warnings.)");
}

} // namespace

// The name has to match the extension's file name and the module name given to the named tuples,
// since both importing and unpickling go by it.
PYBIND11_MODULE(tracelume, m)
{
    m.doc() = "OTDR trace files (.sor) from Python: read, analyse, pair, summarise and save them.";
    // Without this, TraceFailure would arrive as RuntimeError, the translation of its base class.
    // Other C++ exceptions keep pybind11's usual ones, value_error becoming ValueError.
    py::register_exception<TraceFailure>(m, "TraceError");
    // The tuples are made before anything that builds them is bound, and Trace is bound before the
    // functions that take it, so that pybind11 can show its Python name in their signatures.
    bindValueTypes(m);
    bindTrace(m);
    bindFunctions(m);
}
