#pragma once

// A private sound server for tests that need real audio: a PulseAudio server
// of its own with a null sink, whose monitor this process (and any program it
// starts) sees as an ALSA capture device. Sound played with play() comes back
// through that device in real time. Nothing of the machine's own sound set-up
// is used or touched.
//
// Usage:
//   tonehark::testing::VirtualInput input;
//   ASSERT_TRUE(input.ok()) << input.error();
//   // open the device named input.deviceName() (or the default input) ...
//   input.play(samples);
//   input.waitPlayed(std::chrono::seconds(10));
//
// While the object lives, the environment of this process points the
// PulseAudio and ALSA clients at the private server (PULSE_SERVER,
// PULSE_CLIENTCONFIG, ALSA_CONFIG_PATH, ...), so child processes inherit it;
// the destructor puts the old values back. The server and the players are
// stopped by the destructor, and are killed by the kernel should this process
// die first. Construct it before any ALSA device is opened, on the thread
// that lives longest (the server ends with the thread that started it), and
// keep one at a time.

#include "tests/support/PrivateAlsaConfig.h"

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tonehark::testing {

class VirtualInput {
public:
    // How the sink renders its sound: in short blocks (a recorder of its own
    // keeps it so), so that a new recording hears sound within milliseconds;
    // or as the server likes, in blocks of up to two seconds while nobody
    // asks for less, as a sink of a desktop's sound server does (the first
    // block of a new recording may then take seconds to come).
    enum class Rendering { ShortBlocks, AsTheServerLikes };

    // Starts the server and waits until its sink is ready (up to 10 s).
    explicit VirtualInput(Rendering rendering = Rendering::ShortBlocks);
    ~VirtualInput();
    VirtualInput(const VirtualInput&) = delete;
    VirtualInput& operator=(const VirtualInput&) = delete;

    // Whether the server runs; error() tells why not.
    bool ok() const { return Error.empty(); }
    std::string error() const { return Error; }

    // The monitor's name as the device list shows it.
    std::string deviceName() const;
    // The ALSA PCM name of the monitor.
    std::string pcmName() const;

    // Plays mono 16-bit samples at 11,025 Hz into the sink, paced in real
    // time, without waiting (pacat in the background). Sound passed while
    // earlier sound still plays is mixed with it.
    void play(const std::vector<std::int16_t>& samples11025Hz);
    // Waits until everything passed to play() has been played; false when
    // that takes longer than `timeout` or a player failed (as it does when
    // the server is gone).
    bool waitPlayed(std::chrono::milliseconds timeout);

    // Kills the server at once, as if the device vanished.
    void killServer();
    // Stops the server without ending it (it then answers nobody), and lets
    // it go on again.
    void pauseServer();
    void resumeServer();

private:
    void start(Rendering rendering);
    bool waitForSink(std::chrono::milliseconds timeout);
    std::optional<std::string> pactl(const std::vector<std::string>& args);
    bool startKeeper(std::chrono::milliseconds timeout);
    void setEnvironment(const std::string& name, const std::string& value);
    void stopPlayers();
    void stopServer();

    PrivateAlsaConfig Alsa;  // its directory holds the server's files too
    std::string Error;
    pid_t Server = -1;
    pid_t Keeper = -1;
    std::vector<pid_t> Players;
    bool PlayerFailed = false;
    int PlayCount = 0;
    std::vector<std::pair<std::string, std::optional<std::string>>> SavedEnvironment;
};

}  // namespace tonehark::testing
