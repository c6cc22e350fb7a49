// The pool of threads that works on many traces at once: the batch's reports and the
// Python module's reading of many files. No Qt.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>

namespace summary {

// Calls `work` for 0 .. count-1 on up to `jobs` threads (the calling one among them,
// at most 64), each index once, until `cancel` is set. Work that throws (out of
// memory, any error) ends its own index only: `failed` is called with the index and
// the reason (currentExceptionReason), and the workers go on.
void forEachIndex(std::size_t count, int jobs, const std::atomic<bool>& cancel,
                  const std::function<void(std::size_t)>& work,
                  const std::function<void(std::size_t, const std::string&)>& failed);

} // namespace summary
