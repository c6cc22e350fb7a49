#include "sor/diagnostics.h"

#include "log/log.h"

namespace sor {

void debug(std::string_view text)
{
    logging::debugLine(text);
}

void logWarnings(const std::vector<Warning>& warnings)
{
    for (const Warning& w : warnings)
        logging::logLine(w.text);
}

} // namespace sor
