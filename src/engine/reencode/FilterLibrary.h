// libavfilter, loaded the first time pictures are turned. Debian's libavfilter brings some sixty shared
// libraries of its own (speech voices, OpenCV, placebo, ...) that nothing but the turn needs; linked into
// the media module they were loaded, relocated and kept resident by every probe and remux (11 MB and 16 ms
// at start-up). The functions the turn calls are looked up once, from the library of the major version
// the module was built against.
#pragma once

#include <string>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
}

namespace quarnix {

struct FilterLibrary {
    decltype(&avfilter_graph_alloc) graphAlloc = nullptr;
    decltype(&avfilter_graph_free) graphFree = nullptr;
    decltype(&avfilter_get_by_name) getByName = nullptr;
    decltype(&avfilter_graph_create_filter) graphCreateFilter = nullptr;
    decltype(&avfilter_inout_alloc) inoutAlloc = nullptr;
    decltype(&avfilter_inout_free) inoutFree = nullptr;
    decltype(&avfilter_graph_parse_ptr) graphParse = nullptr;
    decltype(&avfilter_graph_config) graphConfig = nullptr;
    decltype(&av_buffersrc_add_frame_flags) sourceAddFrame = nullptr;
    decltype(&av_buffersink_get_frame) sinkGetFrame = nullptr;
    decltype(&av_buffersink_get_w) sinkWidth = nullptr;
    decltype(&av_buffersink_get_h) sinkHeight = nullptr;
    decltype(&av_buffersink_get_format) sinkFormat = nullptr;
    decltype(&av_buffersink_get_sample_aspect_ratio) sinkAspect = nullptr;
    decltype(&av_buffersink_get_time_base) sinkTimeBase = nullptr;
};

// The library's functions, loaded on the first call (from any thread); null when it cannot be loaded or is
// of another major version, with why in `error`.
const FilterLibrary* LoadFilterLibrary(std::string* error = nullptr);

} // namespace quarnix
