#pragma once

// A private ALSA configuration for tests: the system's own configuration
// followed by some lines of the test's (for instance redefining the default
// input as the null plugin), in effect for this process and its children
// from use() until the object goes. Call use() before any ALSA device is
// opened; ALSA reads its configuration anew when the list of files changes.

#include <optional>
#include <string>

namespace tonehark::testing {

class PrivateAlsaConfig {
public:
    // Makes the private directory; the configuration is not in effect yet.
    PrivateAlsaConfig();
    ~PrivateAlsaConfig();
    PrivateAlsaConfig(const PrivateAlsaConfig&) = delete;
    PrivateAlsaConfig& operator=(const PrivateAlsaConfig&) = delete;

    // A directory for files that the lines name (a sound file for the file
    // plugin); removed with the object. Empty if it could not be made.
    const std::string& dir() const { return Dir; }

    // Puts the lines into effect after the system's configuration.
    void use(const std::string& lines);

private:
    std::string Dir;
    bool Used = false;
    std::optional<std::string> OldPath;
};

}  // namespace tonehark::testing
