// Feeds arbitrary bytes to the trace decoder, then analyses whatever it decoded.
// ReadSorFile reads a file and then decodes exactly the same way, so this covers
// everything after the read, and pairs the trace with itself as if measured from
// both ends. Every trace that decodes is also written back and decoded again: the
// saved file must load, with the same texts, events and samples; saved with the
// analysis as its key events, it must load with those.
#include "analysis/analysis.h"
#include "analysis/eventChoice.h"
#include "bidir/bidir.h"
#include "log/log.h"
#include "sor/otdrRawData.h"
#include "sor/writer.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace {

void require(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "saved trace differs: %s\n", what);
        __builtin_trap();
    }
}

bool samePosition(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

void checkResave(const sor::OtdrRawData& original)
{
    const sor::WriteResult written = sor::writeSor(original, {});
    if (written.error)
        return;
    const sor::SorResult again = sor::DecodeSor(written.bytes, "fuzz.sor");
    require(!again.error, "does not load");
    const sor::OtdrRawData& r = again.record;
    require(r.ChecksumOk == std::optional<bool>(true), "checksum");
    const sor::GenParam& g = r.GeneralParams;
    const sor::GenParam& o = original.GeneralParams;
    require(g.CableID == o.CableID && g.FiberID == o.FiberID && g.LocationA == o.LocationA &&
                g.LocationB == o.LocationB && g.Operator == o.Operator && g.Comment == o.Comment,
            "texts");
    require(r.DataPoints.size() == original.DataPoints.size(), "sample count");
    require(r.Events.size() == original.Events.size(), "event count");
    for (auto a = r.Events.begin(), b = original.Events.begin(); a != r.Events.end(); ++a, ++b)
        require(a->first == b->first && samePosition(a->second.EventLocM, b->second.EventLocM), "event position");
}

void checkAnalysedSave(const sor::OtdrRawData& original, const analysis::Analysis& a)
{
    sor::TraceEdits edits;
    edits.Events = analysis::keyEvents(a, original);
    edits.TotalLoss = a.totalLoss;
    const sor::WriteResult written = sor::writeSor(original, edits);
    if (written.error)
        return;
    const sor::SorResult again = sor::DecodeSor(written.bytes, "fuzz.sor");
    require(!again.error, "analysed: does not load");
    require(again.record.Events.size() == edits.Events->size(), "analysed: event count");
    require(again.record.DataPoints.size() == original.DataPoints.size(), "analysed: sample count");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = (logging::setDiagnosticsSilenced(true), true);
    (void)quiet;
    sor::SorResult r = sor::DecodeSor(std::string(reinterpret_cast<const char*>(data), size), "fuzz.sor");
    const analysis::Analysis a = analysis::analyseTrace(analysis::traceInput(r.record));
    // No number the analysis gives may be NaN or infinite.
    for (const analysis::Event& e : a.events)
        for (const std::optional<double>& v : {std::optional<double>(e.position), e.loss, e.reflectance, e.attenuation})
            if (v && !std::isfinite(*v))
                __builtin_trap();
    for (const analysis::Section& s : a.sections)
        for (const std::optional<double>& v : {std::optional<double>(s.length), s.loss, s.attenuation})
            if (v && !std::isfinite(*v))
                __builtin_trap();
    if (a.totalLoss && !std::isfinite(*a.totalLoss))
        __builtin_trap();
    // The trace paired with itself, its stored events against the analysis' ones:
    // no pair may give a number that is not finite either.
    const bidir::Result pair =
        bidir::pairTraces(r.record, bidir::storedEvents(r.record), r.record, bidir::analysedEvents(a));
    for (const bidir::PairedEvent& e : pair.events)
        for (const std::optional<double>& v : {std::optional<double>(e.position), e.lossAB, e.lossBA, e.loss,
                                               e.reflectanceAB, e.reflectanceBA, e.reflectance})
            if (v && !std::isfinite(*v))
                __builtin_trap();
    if (!r.error) {
        checkResave(r.record);
        checkAnalysedSave(r.record, a);
    }
    // Touch the results so that nothing is optimised away.
    volatile std::size_t sink = r.record.DataPoints.size() + r.record.Events.size() + a.events.size();
    (void)sink;
    return 0;
}
