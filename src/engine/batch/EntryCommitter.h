// The last step of a converted entry runs beside the next entries: its output is flushed to the disk, moved
// to its name and its folder flushed on a thread of its own, so that waiting for the disk overlaps the copy
// of the next files instead of adding to it. The entries waiting when the thread comes round are committed
// together, so that one folder flush serves all of them (2,000 small clips: a flush per file was most of
// the batch). Entries are committed, and published, in the order they were handed over; the worker hands
// over only entries whose output is complete.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace quarnix {

struct EntryRecord;

class EntryCommitter {
public:
    using Group = std::vector<std::unique_ptr<EntryRecord>>;
    // commit flushes, names and publishes a group of entries, in their order; it runs on the committer's
    // thread.
    explicit EntryCommitter(std::function<void(Group&)> commit);
    // Commits whatever was handed over, then ends the thread.
    ~EntryCommitter();
    EntryCommitter(const EntryCommitter&) = delete;
    EntryCommitter& operator=(const EntryCommitter&) = delete;

    // Hands a complete entry over; waits while kMaxWaiting entries are waiting or being committed, so that
    // no more than that many outputs are ever open and unnamed.
    void Hand(std::unique_ptr<EntryRecord> entry);

private:
    static constexpr std::size_t kMaxWaiting = 16;
    void Run();

    std::function<void(Group&)> m_commit;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::unique_ptr<EntryRecord>> m_waiting; // guarded by m_mutex
    std::size_t m_busy = 0;                             // entries being committed; guarded by m_mutex
    bool m_ending = false;                              // guarded by m_mutex
    std::thread m_thread;
};

} // namespace quarnix
