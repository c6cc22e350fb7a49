// Writing the files the user asks for (reports, plots) without ever losing one:
// never over a device, FIFO or socket, never over the input trace, and never
// half-written.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace outfile {

// A file a run reads besides its traces (a profile, a logo), named in a refusal.
struct ReadFile {
    std::string path;
    std::string what; // "the profile"
};

// Why `output` must not be written, or nullopt when it may: an existing path
// that is not a regular file (after following symbolic links), or the same file
// as one of `inputs` (the run's traces) or of `alsoRead` however it is named
// (same device and inode).
std::optional<std::string> checkOutput(const std::string& output, const std::vector<std::string>& inputs = {},
                                       const std::vector<ReadFile>& alsoRead = {});

// Writes `bytes` to `path` through a temporary file in the same folder that is
// renamed over the target, so that a failure leaves any earlier file untouched.
// A symbolic link to a regular file is followed and its target replaced; an
// existing file keeps its permissions, and its owner and group where the process
// may give them (as root, or a group it belongs to). Paths are file-system bytes. The error
// names the path and the system's reason ("No space left on device").
std::optional<std::string> writeAtomically(const std::string& path, std::string_view bytes);

} // namespace outfile
