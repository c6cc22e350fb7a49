// The texts and exit statuses shared by tracelume-cli and tracelume-cli-draw.
#pragma once

namespace cli {

inline constexpr int kUsageError = 2;

inline constexpr const char* kUsage =
    "Usage: tracelume-cli COMMAND [options] FILE...\n"
    "\n"
    "Commands:\n"
    "  dump FILE                    print the decoded trace as JSON on standard output\n"
    "  plot FILE -o OUT.png         draw the trace with its events as a PNG\n"
    "  report FILE -o OUT.pdf       write the one-page PDF report of the trace\n"
    "  report FILE... -o FOLDER     one report per trace (files, or folders of *.sor)\n"
    "  report FILE... --combined OUT.pdf\n"
    "                               one document: the summary, then every trace's report\n"
    "  summary FILE...              one summary row per trace, CSV or JSON, on standard output\n"
    "  analyse FILE                 find and measure the trace's events, JSON on standard output\n"
    "\n"
    "Run tracelume-cli COMMAND --help for the options of a command.\n";

// The program that runs the commands that draw, installed beside tracelume-cli or
// in the package's private folder.
inline constexpr const char* kDrawProgram = "tracelume-cli-draw";

} // namespace cli
