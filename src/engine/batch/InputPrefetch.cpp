#include "engine/batch/InputPrefetch.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace quarnix {

InputPrefetch::~InputPrefetch() {
    Finish();
}

void InputPrefetch::Finish() {
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void InputPrefetch::Start(const std::string& utf8Path, const std::atomic<std::uint8_t>* cancel) {
    if (utf8Path == m_path) {
        return; // already opened, or being opened
    }
    Finish();
    m_result.reset();
    m_path = utf8Path;
    m_thread = std::thread([this, path = utf8Path, cancel] {
        AnalysedInput analysed;
        analysed.identity = IdentifyFile(path);
        if (analysed.input.Open(path, cancel) < 0 ||
            avformat_find_stream_info(analysed.input.get(), nullptr) < 0) {
            return;
        }
        m_result = std::move(analysed);
    });
}

std::optional<AnalysedInput> InputPrefetch::Take(const std::string& utf8Path) {
    if (m_path.empty() || utf8Path != m_path) {
        return std::nullopt; // a prefetch of another file stays for that file
    }
    Finish();
    std::optional<AnalysedInput> taken = std::move(m_result);
    m_result.reset();
    m_path.clear();
    return taken;
}

InputPrefetch& PrefetchOf(CConvertJob& job) {
    // The media module is the only one that sets the job's media state, and this is all it keeps there.
    if (job.m_mediaState == nullptr) {
        job.m_mediaState = std::make_unique<InputPrefetch>();
    }
    return static_cast<InputPrefetch&>(*job.m_mediaState);
}

} // namespace quarnix
