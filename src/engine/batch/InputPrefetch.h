// The next entry's input, opened and analysed ahead: while the worker copies one file, a thread of its own
// opens the next one and reads its stream information (for an H.264 stream that decodes several pictures,
// as long as the copy of a 30 MB file), so a batch of remuxes does not wait for each analysis in turn.
// Only an input whose open and analysis succeeded is handed over; anything else is opened again by the
// worker, which then says why it fails, as without the prefetch.
#pragma once

#include "engine/batch/ConvertJob.h"
#include "engine/io/InputFile.h"
#include "engine/io/OutputFile.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>

namespace quarnix {

struct AnalysedInput {
    InputFile input;       // opened, its stream information read
    FileIdentity identity; // the file as it was when it was opened
};

class InputPrefetch final : public BatchMediaState {
public:
    InputPrefetch() = default;
    InputPrefetch(const InputPrefetch&) = delete;
    InputPrefetch& operator=(const InputPrefetch&) = delete;
    ~InputPrefetch() override; // waits for the thread: its input is closed before the batch ends

    // Starts opening `utf8Path` (the cancel flag stops it) unless that file is already prefetched; the
    // prefetch of another file is finished first and its input dropped.
    void Start(const std::string& utf8Path, const std::atomic<std::uint8_t>* cancel);

    // The prefetched input of `utf8Path`, once its thread is done; none when another file is prefetched (that
    // one stays), or when opening or analysing it failed or was cancelled.
    std::optional<AnalysedInput> Take(const std::string& utf8Path);

private:
    void Finish();

    std::thread m_thread;
    std::string m_path;
    // Written by the thread, read only after it has been joined.
    std::optional<AnalysedInput> m_result;
};

// The job's prefetch, created on first use.
InputPrefetch& PrefetchOf(CConvertJob& job);

} // namespace quarnix
