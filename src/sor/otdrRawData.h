// The decoded trace record of one ".sor" file (revision-2 block layout, and the
// older revision-1 layout without block names).
//
// Distances in the record (resolutions, ranges, data-point x values, event
// positions, fibre length) are "scaled distance": 100000 times the distance in
// metres. Every consumer divides by 100000 before it shows or plots one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sor {

// Record distances are this many times the distance in metres ("scaled distance").
inline constexpr double kScaledPerMetre = 100000.0;

// What kind of trouble a reader warning reports.
enum class WarningKind {
    MissingBlock,     // a standard block the trace does not have
    TruncatedBlock,   // a block that ends before its fields do
    BlockMapNotUsed,  // the map disagrees with the file: blocks were found by their names
    EventsSearched,   // key events that do not fit their structure, cut by searching for their numbers
    EventsUnreadable, // key events that could not be cut at all
    ChecksumMismatch, // the stored checksum matches none of the rules writers use
    NoDistances,      // a group index or sample spacing of 0: no distance on the trace can be known
};

// One diagnostic of a load: the block it concerns, its kind, and the line the log
// shows (with the details a developer needs, e.g. both checksums).
struct Warning {
    std::string block; // "GenParams", "Cksum", ...
    WarningKind kind = WarningKind::TruncatedBlock;
    std::string text;
    bool operator==(const Warning&) const = default;
};

// "GenParams": texts, and the two numbers as decimal text.
struct GenParam {
    std::string CableID;        // "Cable Id"
    std::string Lang;           // "Language": two-character language code
    std::string FiberID;        // "Fiber Id"
    std::string LocationA;      // "Location A": originating location
    std::string LocationB;      // "Location B": terminating location
    std::string BuildCondition; // "Build Condition"
    std::string Comment;        // "Comment"
    std::string CableCode;      // "Cable Code"
    std::string Operator;       // "Operator"
    std::string FiberType;      // "Fiber Type": "G." and the stored number, e.g. "G.652"; "" when it stores 0
    std::string OTDRWavelength; // "OTDR Wavelength": nominal wavelength in nm, decimal text
};

// "SupParams": texts only.
struct SupParam {
    std::string OTDRSupplier;   // "OTDR Supplier"
    std::string OTDRName;       // "OTDR Name"
    std::string OTDRsn;         // "OTDR SN"
    std::string OTDRModuleName; // "OTDR Module Name"
    std::string OTDRModuleSN;   // "OTDR Module SN"
    std::string OTDRswVersion;  // "OTDR SW Version"
    std::string OTDROtherInfo;  // "OTDR Other Info"
};

// "FxdParams".
struct FixInfo {
    std::optional<std::int64_t> DateTime; // acquisition time, seconds since 1970-01-01 UTC; shown in local time
    std::string Unit;                     // distance unit code, the two stored characters
    double ActualWL = 0;                  // "Actual Wavelength", nm
    std::int64_t PulseWidthNo = 0;        // "Pulse Width No", N
    std::vector<std::int64_t> PulseWidth; // "Pulse Width(ns)", N entries
    std::vector<std::int64_t> SampleQTY;  // "Sample Quantity", data points per pulse width
    double IOR = 0;                       // "IOR", group index
    double RefIndex = 0;                  // "Refraction Index", IOR * 0.00001
    double FiberSpeed = 0;                // "Fiber Light Speed", m/us * 100000
    std::vector<double> Resolution;       // "Scan Resolution", scaled distance between samples
    double Backscattering = 0;            // "Back-Scattering", dB
    std::int64_t Averaging = 0;           // "Averaging"
    double AveragingTime = 0;             // "Averaging Time", stored value / 600
    std::vector<double> Range;            // "Scan Range", scaled distance
    double AO = 0;                        // "AO", acquisition offset as stored (signed, 100 ps)
    double AOD = 0;                       // "AOD", acquisition offset distance as stored (signed)
    double FrontPanelOffset = 0;          // where the front panel lies in the trace, 100 ps as stored (signed)
    // The instrument's analysis thresholds, dB; 0 where the trace stores none.
    double LossThreshold = 0;        // smallest splice loss it reports
    double ReflectanceThreshold = 0; // faintest reflectance it reports (negative)
    double EndOfFiberThreshold = 0;  // the fall that ends the fibre
};

// One entry of "KeyEvents".
struct OTDREvent {
    std::string EventType;         // "Event Type": the 8 stored characters
    double EventLocM = 0;          // "Event Point(m)": scaled distance as stored, three decimals; NaN when unknown
    std::int64_t EventNumber = 0;  // "Event Number"
    double Slope = 0;              // "Slope(dB)": dB/km of the fibre leading in, signed
    double SpliceLoss = 0;         // "Splice Loss(dB)"
    std::optional<double> RefLoss; // "Reflection Loss(dB)": reflectance; nullopt when the trace stores none
    std::int64_t EndOfPreviousEvent = 0; // "Previous Event-End"
    std::int64_t BegOfCurrentEvent = 0;  // "Current Event-Start"
    std::int64_t EndOfCurrentEvent = 0;  // "Current Event-End"
    std::int64_t BegOfNextEvent = 0;     // "Next Event-Start"
    std::int64_t PeakCurrentEvent = 0;   // "Peak point"
    std::string Comment;                 // "Comment": up to its zero byte (or the block's end)
};

// The 23 block names the directory knows, in the order it is built.
inline constexpr std::string_view kBlockNames[] = {
    "SupParams",
    "ExfoNewProprietaryBlock",
    "Map",
    "FxdParams",
    "YokogawaSpecial",
    "SetupParams",
    "DataPts",
    "NokiaParams",
    "KeyEvents",
    "GenParams",
    "WaveMTSParams",
    "WavetekTwoMTS",
    "WavetekThreeMTS",
    "BlocOtdrPrivate",
    "ActernaConfig",
    "ActernaMiniCurve",
    "AcqParam",
    "ViewParams",
    "SystemParams",
    "AnalysisParams",
    "MiscParams",
    "JDSUEvenementsMTS",
    "Cksum",
};

// A block's extent in the file, in byte offsets: [header, end). From the map, a
// block ends where its listed size says; found by its name (when the map cannot
// be trusted), it ends where the next recognised block's name starts, or at the
// file's end.
struct BlockSpan {
    std::int64_t header = 0; // where the block starts: its name in revision 2
    std::int64_t body = 0;   // where its fields start: past the name and its zero byte (revision 1 has no name)
    std::int64_t end = 0;
};

struct OtdrRawData {
    std::string FileName;            // the path passed to ReadSorFile
    std::string Content;             // the file's bytes
    std::string HexContent;          // the file as lowercase hex, two characters per byte
    std::size_t ContentSize = 0;     // the file's size, kept by dropFileBytes
    std::uint64_t ContentDigest = 0; // FNV-1a of its bytes, kept too: same size and digest, same bytes
    std::map<std::string, std::vector<std::int64_t>> Blocks; // block name -> byte offsets of every occurrence
    FixInfo FixedParams;
    std::optional<double> TotalLoss;   // dB, from the key-events summary; nullopt without one (or a stored 0)
    std::optional<double> ORL;         // optical return loss, dB, from the same summary, alike
    std::optional<double> FiberLength; // scaled distance of the end-of-fibre event (fiberEnd.h), nullopt without one
    double UserOffset = 0;             // the general parameters' user offset, 100 ps as stored (signed)
    GenParam GeneralParams;
    SupParam SupplierParams;
    std::map<std::int64_t, OTDREvent> Events;    // by event number
    double BellCoreVersion = 0;                  // format revision / 100
    bool RevisionOne = false;                    // the blocks have the revision-1 layouts
    bool BlocksFromMap = false;                  // BlockSpans follow the map, not a search for names
    std::map<std::string, BlockSpan> BlockSpans; // each present recognised block, as the decoders read it
    std::optional<bool> ChecksumOk;              // stored checksum matches; nullopt when the file stores none
    // (scaled distance, level in dB). Distances are the instrument's, as its events'
    // are: the first sample lies at firstSampleDistance (negative when the trace
    // begins before the front panel or a launch cable set off by the user).
    std::vector<std::pair<double, double>> DataPoints;
    std::string MiscField1;
    std::string MiscField2;

    // Builds Blocks (every occurrence of each name) and BlockSpans: from the map
    // when it agrees with the file, else from the names. Fails only when the file
    // has neither a usable map nor any recognised block name.
    std::optional<std::string> GetOrder(std::vector<Warning>& warnings);
    // The block that follows `name` in the file, or "" when none does (or `name` is not there).
    std::string GetNext(const std::string& name) const;

    // The decoders add what they could not read to `warnings`.
    void getBellCoreVersion(std::vector<Warning>& warnings);
    void getTotalLoss();
    void getSupParams(std::vector<Warning>& warnings);
    void getGenParams(std::vector<Warning>& warnings);
    void getFixedParams(std::vector<Warning>& warnings);
    void getDataPoints(std::vector<Warning>& warnings);
    void getKeyEvents(std::vector<Warning>& warnings);
    void getFiberLength();
    void getSetupParams();
    void getMiscParams();
    void getViewParams();
    void getSystemParams();
    void getAnalysisParams();
    void getAcqParam();
    void getChecksum(std::vector<Warning>& warnings);

    // Event index (1..C) -> (start, end) hex offsets into `body`, found by searching
    // for each next event number past `fixedBytes` of fixed fields; nullopt when a
    // boundary is missing. The fallback when the events do not fit their structure.
    std::optional<std::map<std::int64_t, std::pair<std::int64_t, std::int64_t>>>
    mapKeyEvents(std::string_view body, std::int64_t fixedBytes = 42) const;

    // Helpers shared by the decoders.
    std::optional<BlockSpan> blockSpan(const std::string& name) const;
};

// What ReadSorFile and DecodeSor give back: the record, and an error when the load failed.
// Error texts are one line without a trailing newline. `warnings` lists what the
// decoders could not read as the trace says (a missing or truncated block, events
// that had to be searched for, a checksum that does not match), in order; a trace
// with warnings is still a loaded trace. Decoding prints nothing: callers that
// show a log print the warnings with logWarnings.
struct SorResult {
    OtdrRawData record;
    std::optional<std::string> error;
    std::vector<Warning> warnings;
};

// Each warning's text as a logger line on standard error.
void logWarnings(const std::vector<Warning>& warnings);

// Files larger than this are refused before they are read: no trace comes near it.
inline constexpr std::int64_t kMaxTraceFileSize = 64LL * 1024 * 1024;

// Reads the file at `path` and decodes it. File-system failures (missing, unreadable,
// a folder, too large, shrinking while read) come back as the error, naming the path.
SorResult ReadSorFile(const std::string& path);

// Frees the file's bytes and their hex text, which only decoding needs: for callers
// that keep a record to show or draw it.
void dropFileBytes(OtdrRawData& record);

// Decodes bytes already in memory as if they had been read from `fileName`.
SorResult DecodeSor(std::string bytes, const std::string& fileName);

} // namespace sor
