/*
 * Runs the analyse command: reads one trace, finds its events, measures the link between the cords
 * from those same events, and prints both as JSON. Warnings are logged even when the reading
 * fails, and nothing goes to standard output in that case.
 */
#include "cli/analyseCommand.h"

#include "analysis/analysis.h"
#include "analysis/linkFigures.h"
#include "cli/arguments.h"
#include "json/analysisJson.h"
#include "sor/otdrRawData.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace cli {

int analyseCommand(const std::string& path, const AnalyseOptions& options, const sor::Cords& cords)
{
    const sor::SorResult result = sor::ReadSorFile(path);
    sor::logWarnings(result.warnings);
    if (result.error) {
        std::fprintf(stderr, "tracelume-cli: %s\n", printable(*result.error).c_str());
        return 1;
    }
    const analysis::Analysis found = analysis::analyseRecord(result.record, options);
    const analysis::LinkFigures link = analysis::measureLink(analysis::traceInput(result.record), found.events, cords);
    if (!writeAll(stdout, json::analysisJson(found, &link))) {
        // Saved at once, since fprintf may change errno. writeAll clears it first, so 0 means the
        // failure gave no cause.
        const int err = errno;
        std::fprintf(stderr, "tracelume-cli: cannot write to standard output: %s\n",
                     err != 0 ? std::strerror(err) : "write error");
        return 1;
    }
    return 0;
}

} // namespace cli
