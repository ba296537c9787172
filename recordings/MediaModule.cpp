#include "recordings/MediaModule.h"

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>

#ifndef TONEHARK_MEDIA_FROM_BINARY
#error "TONEHARK_MEDIA_FROM_BINARY must be defined by the build"
#endif

namespace tonehark {

namespace {

constexpr const char* ModuleFile = "tonehark-ffmpeg.so";

// Beside the program in the build; else where the package installs it,
// relative to the program's own place.
std::filesystem::path ModulePath()
{
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::filesystem::path here = error ? std::filesystem::path(".") : self.parent_path();
    const std::filesystem::path beside = here / ModuleFile;
    if (::access(beside.c_str(), R_OK) == 0) {
        return beside;
    }
    return (here / TONEHARK_MEDIA_FROM_BINARY / ModuleFile).lexically_normal();
}

struct Loaded {
    MediaModule* module = nullptr;
    std::string why;
};

Loaded Load()
{
    Loaded loaded;
    const std::filesystem::path path = ModulePath();
    // Never unloaded: FFmpeg keeps its state for the life of the process.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = ::dlerror();
        loaded.why = std::string("FFmpeg's module cannot be loaded: ") + (why != nullptr ? why : path.string());
        return loaded;
    }
    using Entry = MediaModule* (*)();
    const auto entry = reinterpret_cast<Entry>(::dlsym(handle, MediaModuleEntry));
    loaded.module = entry != nullptr ? entry() : nullptr;
    if (loaded.module == nullptr) {
        loaded.why = "FFmpeg's module " + path.string() + " is not this program's";
    }
    return loaded;
}

}  // namespace

MediaModule* LoadMediaModule(std::string& why)
{
    static const Loaded loaded = Load();
    why = loaded.why;
    return loaded.module;
}

}  // namespace tonehark
