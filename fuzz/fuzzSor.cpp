// Feeds arbitrary bytes to the trace decoder. ReadSorFile reads a file and then
// decodes exactly the same way, so this covers everything after the read.
#include "log/log.h"
#include "sor/otdrRawData.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = (logging::setDiagnosticsSilenced(true), true);
    (void)quiet;
    sor::SorResult r = sor::DecodeSor(std::string(reinterpret_cast<const char*>(data), size), "fuzz.sor");
    // Touch the results so that nothing is optimised away.
    volatile std::size_t sink = r.record.DataPoints.size() + r.record.Events.size();
    (void)sink;
    return 0;
}
