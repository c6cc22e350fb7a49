#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>

namespace update {

// A single-slot handoff of one yes/no answer from the user-interface thread
// to the background check. The first put() wins; later ones are ignored.
// close() wakes a waiting take() with "no", used when the program quits
// while a question is still open.
class AnswerHandoff {
public:
    void put(bool answer)
    {
        {
            std::lock_guard lock(mutex_);
            if (slot_)
                return;
            slot_ = answer;
        }
        ready_.notify_all();
    }

    void close() { put(false); }

    // The answer if there is one yet, without waiting.
    std::optional<bool> tryTake()
    {
        std::lock_guard lock(mutex_);
        return slot_;
    }

    bool take()
    {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return slot_.has_value(); });
        return *slot_;
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::optional<bool> slot_;
};

} // namespace update
