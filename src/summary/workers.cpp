/*
 * Threads draw indices from one shared atomic counter until it passes the count or cancel is set,
 * so a slow index holds up only its own thread.
 */
#include "summary/workers.h"

#include "summary/loadTrace.h"

#include <algorithm>
#include <thread>
#include <vector>

namespace summary {

void forEachIndex(std::size_t count, int jobs, const std::atomic<bool>& cancel,
                  const std::function<void(std::size_t)>& work,
                  const std::function<void(std::size_t, const std::string&)>& failed)
{
    std::atomic<std::size_t> next{0};
    const auto worker = [&] {
        for (;;) {
            if (cancel.load())
                return;
            const std::size_t i = next.fetch_add(1);
            if (i >= count)
                return;
            try {
                work(i);
            } catch (...) {
                // Runs on the worker's own thread, possibly alongside other calls, and must not
                // throw: an exception leaving a spawned thread ends the program.
                failed(i, currentExceptionReason());
            }
        }
    };
    // Capping count at 64 first keeps the cast to int in range; 8 jobs for 3 indices give 3
    // threads, 0 jobs give 1.
    const int threadCount = std::min<int>(std::clamp(jobs, 1, 64), static_cast<int>(std::min<std::size_t>(count, 64)));
    std::vector<std::thread> threads;
    for (int t = 1; t < threadCount; ++t)
        threads.emplace_back(worker);
    worker();
    // The workers use this call's locals by reference, so all must end before it returns.
    for (auto& t : threads)
        t.join();
}

} // namespace summary
