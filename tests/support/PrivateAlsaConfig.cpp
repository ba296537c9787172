#include "tests/support/PrivateAlsaConfig.h"

#include <alsa/asoundlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace tonehark::testing {

namespace fs = std::filesystem;

PrivateAlsaConfig::PrivateAlsaConfig()
{
    std::string pattern = (fs::temp_directory_path() / "tonehark-alsa-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) {
        Dir = pattern;
    }
}

PrivateAlsaConfig::~PrivateAlsaConfig()
{
    if (Used) {
        if (OldPath) {
            setenv("ALSA_CONFIG_PATH", OldPath->c_str(), 1);
        } else {
            unsetenv("ALSA_CONFIG_PATH");
        }
    }
    if (!Dir.empty()) {
        std::error_code ignored;
        fs::remove_all(Dir, ignored);
    }
}

void PrivateAlsaConfig::use(const std::string& lines)
{
    if (Dir.empty() || Used) {
        return;
    }
    const fs::path file = fs::path(Dir) / "asound.conf";
    std::ofstream(file) << lines << "\n";
    const char* old = std::getenv("ALSA_CONFIG_PATH");
    if (old != nullptr) {
        OldPath = old;
    }
    const std::string base =
        old != nullptr && *old != '\0' ? std::string(old) : std::string(snd_config_topdir()) + "/alsa.conf";
    setenv("ALSA_CONFIG_PATH", (base + ":" + file.string()).c_str(), 1);
    Used = true;
}

}  // namespace tonehark::testing
