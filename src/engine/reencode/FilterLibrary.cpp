#include "engine/reencode/FilterLibrary.h"

#include <dlfcn.h>

extern "C" {
#include <libavfilter/version.h>
}

namespace quarnix {

namespace {

struct Loaded {
    FilterLibrary functions;
    bool complete = false;
    std::string error;
};

template <typename Function>
bool Find(void* handle, const char* name, Function& function, std::string& error) {
    function = reinterpret_cast<Function>(::dlsym(handle, name));
    if (function == nullptr && error.empty()) {
        error = std::string("libavfilter has no ") + name;
    }
    return function != nullptr;
}

Loaded Load() {
    Loaded loaded;
    const std::string soname = "libavfilter.so." + std::to_string(LIBAVFILTER_VERSION_MAJOR);
    // Kept loaded for the rest of the process: the graphs of running turns point into it.
    void* handle = ::dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = ::dlerror();
        loaded.error = why != nullptr ? why : soname + " cannot be loaded";
        return loaded;
    }
    auto version = reinterpret_cast<decltype(&avfilter_version)>(::dlsym(handle, "avfilter_version"));
    if (version == nullptr || AV_VERSION_MAJOR(version()) != LIBAVFILTER_VERSION_MAJOR) {
        loaded.error = soname + " is not the version the program was built with";
        return loaded;
    }
    // The first missing function ends the lookup; its name is the error.
    FilterLibrary& f = loaded.functions;
    std::string& e = loaded.error;
    loaded.complete = Find(handle, "avfilter_graph_alloc", f.graphAlloc, e) &&
                      Find(handle, "avfilter_graph_free", f.graphFree, e) &&
                      Find(handle, "avfilter_get_by_name", f.getByName, e) &&
                      Find(handle, "avfilter_graph_create_filter", f.graphCreateFilter, e) &&
                      Find(handle, "avfilter_inout_alloc", f.inoutAlloc, e) &&
                      Find(handle, "avfilter_inout_free", f.inoutFree, e) &&
                      Find(handle, "avfilter_graph_parse_ptr", f.graphParse, e) &&
                      Find(handle, "avfilter_graph_config", f.graphConfig, e) &&
                      Find(handle, "av_buffersrc_add_frame_flags", f.sourceAddFrame, e) &&
                      Find(handle, "av_buffersink_get_frame", f.sinkGetFrame, e) &&
                      Find(handle, "av_buffersink_get_w", f.sinkWidth, e) &&
                      Find(handle, "av_buffersink_get_h", f.sinkHeight, e) &&
                      Find(handle, "av_buffersink_get_format", f.sinkFormat, e) &&
                      Find(handle, "av_buffersink_get_sample_aspect_ratio", f.sinkAspect, e) &&
                      Find(handle, "av_buffersink_get_time_base", f.sinkTimeBase, e);
    return loaded;
}

} // namespace

const FilterLibrary* LoadFilterLibrary(std::string* error) {
    static const Loaded loaded = Load();
    if (!loaded.complete) {
        if (error != nullptr) {
            *error = loaded.error;
        }
        return nullptr;
    }
    return &loaded.functions;
}

} // namespace quarnix
