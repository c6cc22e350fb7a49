// Feeds arbitrary bytes to the trace decoder, then analyses whatever it decoded.
// ReadSorFile reads a file and then decodes exactly the same way, so this covers
// everything after the read.
#include "analysis/analysis.h"
#include "log/log.h"
#include "sor/otdrRawData.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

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
    // Touch the results so that nothing is optimised away.
    volatile std::size_t sink = r.record.DataPoints.size() + r.record.Events.size() + a.events.size();
    (void)sink;
    return 0;
}
