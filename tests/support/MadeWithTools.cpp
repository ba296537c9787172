#include "tests/support/MadeWithTools.h"

#include "tests/support/RunProgram.h"
#include "tests/support/SoundFiles.h"

#include <gtest/gtest.h>

extern "C" {
#include <vo-amrwbenc/enc_if.h>
}

#include <unistd.h>

#include <cstdlib>
#include <sstream>

namespace tonehark::testing {

namespace fs = std::filesystem;

std::string InstalledProgram(const std::string& name)
{
    std::istringstream path(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin");
    for (std::string dir; std::getline(path, dir, ':');) {
        const fs::path candidate = fs::path(dir) / name;
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate.string();
        }
    }
    return {};
}

std::string MadeWithFfmpeg(const std::vector<std::string>& args, const std::string& extension)
{
    TempFolder folder;
    return FfmpegWrites(args, folder / ("made." + extension)) ? ReadAll(folder / ("made." + extension)) : std::string();
}

bool FfmpegWrites(const std::vector<std::string>& args, const fs::path& out)
{
    std::vector<std::string> all{"-nostdin", "-v", "error", "-y"};
    all.insert(all.end(), args.begin(), args.end());
    all.push_back(out.string());
    const ProgramRun run = RunProgram(InstalledProgram("ffmpeg"), all);
    EXPECT_EQ(run.status, 0) << "ffmpeg failed: " << run.err;
    return run.status == 0;
}

std::string MadeWithSox(const fs::path& input, const std::vector<std::string>& args, const std::string& extension)
{
    TempFolder folder;
    std::vector<std::string> all{"-q", input.string()};
    all.insert(all.end(), args.begin(), args.end());
    all.push_back((folder / ("made." + extension)).string());
    const ProgramRun run = RunProgram(InstalledProgram("sox"), all);
    EXPECT_EQ(run.status, 0) << "sox failed: " << run.err;
    return run.status == 0 ? ReadAll(folder / ("made." + extension)) : std::string();
}

std::string AmrWideband(const std::vector<std::int16_t>& samples)
{
    constexpr int Frame = 320;          // 20 ms at 16 kHz
    constexpr int HighestMode = 8;      // 23.85 kbit/s
    std::string bytes = "#!AMR-WB\n";
    void* encoder = E_IF_init();
    std::vector<short> frame(Frame);
    unsigned char out[64];
    for (std::size_t at = 0; at < samples.size(); at += Frame) {
        for (std::size_t i = 0; i < Frame; ++i) {
            frame[i] = at + i < samples.size() ? samples[at + i] : 0;
        }
        const int size = E_IF_encode(encoder, HighestMode, frame.data(), out, 0);
        bytes.append(reinterpret_cast<const char*>(out), static_cast<std::size_t>(size));
    }
    E_IF_exit(encoder);
    return bytes;
}

std::size_t AmrFrameAt(const std::string& bytes, std::size_t index)
{
    // Each frame's bytes after its first, by its type.
    static const int Narrow[16] = {12, 13, 15, 17, 19, 20, 26, 31, 5, 6, 5, 5, 0, 0, 0, 0};
    static const int Wide[16] = {17, 23, 32, 36, 40, 46, 50, 58, 60, 5, 0, 0, 0, 0, 0, 0};
    const bool wide = bytes.rfind("#!AMR-WB\n", 0) == 0;
    std::size_t at = wide ? 9 : 6;
    for (std::size_t frame = 0; at < bytes.size(); ++frame) {
        if (frame == index) {
            return at;
        }
        const int type = (static_cast<unsigned char>(bytes[at]) >> 3) & 15;
        at += 1 + static_cast<std::size_t>(wide ? Wide[type] : Narrow[type]);
    }
    return 0;
}

}  // namespace tonehark::testing
