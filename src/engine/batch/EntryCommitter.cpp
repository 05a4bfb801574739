#include "engine/batch/EntryCommitter.h"

#include "engine/batch/EntryRecord.h"

namespace quarnix {

EntryCommitter::EntryCommitter(std::function<void(Group&)> commit)
    : m_commit(std::move(commit)), m_thread([this] { Run(); }) {}

EntryCommitter::~EntryCommitter() {
    {
        const std::lock_guard lock(m_mutex);
        m_ending = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void EntryCommitter::Hand(std::unique_ptr<EntryRecord> entry) {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_waiting.size() + m_busy < kMaxWaiting; });
    m_waiting.push_back(std::move(entry));
    lock.unlock();
    m_changed.notify_all();
}

void EntryCommitter::Run() {
    std::unique_lock lock(m_mutex);
    while (true) {
        m_changed.wait(lock, [this] { return !m_waiting.empty() || m_ending; });
        if (m_waiting.empty()) {
            return;
        }
        Group group;
        group.reserve(m_waiting.size());
        while (!m_waiting.empty()) {
            group.push_back(std::move(m_waiting.front()));
            m_waiting.pop_front();
        }
        m_busy = group.size();
        lock.unlock();
        m_commit(group);
        group.clear();
        lock.lock();
        m_busy = 0;
        m_changed.notify_all();
    }
}

} // namespace quarnix
