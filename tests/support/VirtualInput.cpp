#include "tests/support/VirtualInput.h"

#include "tones/RawSamples.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace tonehark::testing {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* SinkName = "tonehark_sink";
constexpr const char* PcmName = "tonehark_virtual";
constexpr const char* Description = "Tonehark virtual input";

// argv and envp for execve, built before fork: the child may only make
// async-signal-safe calls.
struct Command {
    std::vector<std::string> args;
    std::vector<std::string> env;

    std::vector<char*> pointers(std::vector<std::string>& strings) const
    {
        std::vector<char*> result;
        for (std::string& s : strings) {
            result.push_back(s.data());
        }
        result.push_back(nullptr);
        return result;
    }
};

std::string FindProgram(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const fs::path candidate = fs::path(dir.empty() ? "." : dir) / name;
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate.string();
        }
    }
    return {};
}

std::vector<std::string> CurrentEnvironment(const std::vector<std::pair<std::string, std::string>>& overrides)
{
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string key = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const auto& [name, value] : overrides) {
            replaced = replaced || name == key;
        }
        if (!replaced) {
            env.push_back(entry);
        }
    }
    for (const auto& [name, value] : overrides) {
        env.push_back(name + "=" + value);
    }
    return env;
}

// Starts the program with its output going to `log` (or nowhere); the child
// is killed when the thread that started it ends.
pid_t Spawn(Command command, const std::string& log)
{
    std::vector<char*> argv = command.pointers(command.args);
    std::vector<char*> envp = command.pointers(command.env);
    const char* logPath = log.empty() ? "/dev/null" : log.c_str();
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0) {
        return pid;
    }
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) {
        _exit(127);
    }
    const int out = open(logPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (out >= 0) {
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
    }
    if (in >= 0) {
        dup2(in, STDIN_FILENO);
    }
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
}

// Waits for the child for up to `timeout`; its exit status, or nothing if it
// is still running.
std::optional<int> WaitFor(pid_t pid, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            return status;
        }
        if (done < 0 && errno != EINTR) {
            return -1;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(10ms);
    }
}

void Terminate(pid_t pid)
{
    kill(pid, SIGTERM);
    kill(pid, SIGCONT);
    if (!WaitFor(pid, 3s)) {
        kill(pid, SIGKILL);
        WaitFor(pid, 3s);
    }
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

VirtualInput::VirtualInput(Rendering rendering)
{
    start(rendering);
}

VirtualInput::~VirtualInput()
{
    stopPlayers();
    stopServer();
    for (auto it = SavedEnvironment.rbegin(); it != SavedEnvironment.rend(); ++it) {
        if (it->second) {
            setenv(it->first.c_str(), it->second->c_str(), 1);
        } else {
            unsetenv(it->first.c_str());
        }
    }
    // The private ALSA configuration puts ALSA_CONFIG_PATH back and removes
    // the directory as it goes, after the server has stopped.
}

std::string VirtualInput::deviceName() const
{
    return Description;
}

std::string VirtualInput::pcmName() const
{
    return PcmName;
}

void VirtualInput::setEnvironment(const std::string& name, const std::string& value)
{
    const char* old = std::getenv(name.c_str());
    SavedEnvironment.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    setenv(name.c_str(), value.c_str(), 1);
}

void VirtualInput::start(Rendering rendering)
{
    // The server's files live in the private ALSA configuration's directory.
    if (Alsa.dir().empty()) {
        Error = "cannot make a private directory";
        return;
    }
    const fs::path dir = Alsa.dir();
    for (const char* sub : {"runtime", "state", "home"}) {
        fs::create_directories(dir / sub);
    }
    const std::string socket = (dir / "runtime" / "native").string();

    std::ofstream(dir / "client.conf") << "autospawn = no\n"
                                       << "cookie-file = " << (dir / "cookie").string() << "\n";

    const std::string server = FindProgram("pulseaudio");
    if (server.empty() || FindProgram("pacat").empty() || FindProgram("parec").empty() ||
        FindProgram("pactl").empty()) {
        Error = "pulseaudio, pacat, parec or pactl is not installed";
        return;
    }

    // This process and its children talk to the private server only.
    setEnvironment("PULSE_SERVER", "unix:" + socket);
    setEnvironment("PULSE_RUNTIME_PATH", (dir / "runtime").string());
    setEnvironment("PULSE_STATE_PATH", (dir / "state").string());
    setEnvironment("PULSE_CLIENTCONFIG", (dir / "client.conf").string());
    setEnvironment("PULSE_COOKIE", (dir / "cookie").string());
    // ALSA reads its set-up anew at the next open, with the private device
    // in it.
    std::ostringstream device;
    device << "pcm." << PcmName << " {\n"
           << "    type pulse\n"
           << "    device \"" << SinkName << ".monitor\"\n"
           << "    hint {\n"
           << "        show on\n"
           << "        description \"" << Description << "\"\n"
           << "    }\n"
           << "}";
    Alsa.use(device.str());

    Command command;
    command.args = {server,
                    "-n",
                    "--daemonize=no",
                    "--use-pid-file=no",
                    "--exit-idle-time=-1",
                    "--disallow-module-loading=no",
                    "--log-target=stderr",
                    "--load=module-native-protocol-unix socket=" + socket + " auth-anonymous=1",
                    std::string("--load=module-null-sink sink_name=") + SinkName +
                        " format=s16le rate=11025 channels=1 sink_properties=device.description=Tonehark"};
    command.env = CurrentEnvironment({{"HOME", (dir / "home").string()},
                                      {"XDG_CONFIG_HOME", (dir / "home").string()},
                                      {"XDG_RUNTIME_DIR", (dir / "runtime").string()},
                                      {"DBUS_SESSION_BUS_ADDRESS", "disabled:"}});
    Server = Spawn(std::move(command), (dir / "server.log").string());
    if (Server < 0) {
        Error = std::string("cannot start pulseaudio: ") + std::strerror(errno);
        Server = -1;
        return;
    }
    if (!waitForSink(10s)) {
        Error = "the private sound server did not come up:\n" + ReadFile(dir / "server.log");
        stopServer();
        return;
    }
    if (rendering == Rendering::ShortBlocks && !startKeeper(10s)) {
        Error = "the private sound server's sink does not run:\n" + ReadFile(dir / "keeper.log");
        stopServer();
    }
}

// Left alone, the null sink renders its sound in blocks of two seconds, and a
// new recording hears its first sound only when the block in progress ends.
// A recorder that stays connected with a short latency keeps the blocks short;
// the sink runs that way once the recorder receives sound.
bool VirtualInput::startKeeper(std::chrono::milliseconds timeout)
{
    const fs::path heard = fs::path(Alsa.dir()) / "keeper.raw";
    Command command;
    command.args = {FindProgram("parec"),   "--raw",         "--format=s16le",
                    "--rate=11025",         "--channels=1",  "--latency-msec=20",
                    std::string("--device=") + SinkName + ".monitor", "--client-name=tonehark-keeper",
                    heard.string()};
    command.env = CurrentEnvironment({{"HOME", (fs::path(Alsa.dir()) / "home").string()}});
    Keeper = Spawn(std::move(command), (fs::path(Alsa.dir()) / "keeper.log").string());
    if (Keeper < 0) {
        return false;
    }
    // The sink goes on with the two-second block it began before the keeper
    // connected; suspended and resumed once the keeper records, it begins
    // afresh with the keeper's short blocks.
    bool restarted = false;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        std::error_code ignored;
        if (fs::file_size(heard, ignored) > 0 && !ignored) {
            return true;
        }
        if (WaitFor(Keeper, 0ms)) {
            Keeper = -1;
            return false;
        }
        if (!restarted) {
            const auto recorders = pactl({"list", "short", "source-outputs"});
            if (recorders && !recorders->empty()) {
                restarted = pactl({"suspend-sink", SinkName, "1"}) && pactl({"suspend-sink", SinkName, "0"});
            }
        }
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

// Runs pactl on the private server with `args`; its output, or nothing if it
// failed or did not answer within 3 s.
std::optional<std::string> VirtualInput::pactl(const std::vector<std::string>& args)
{
    const fs::path output = fs::path(Alsa.dir()) / "pactl.txt";
    fs::remove(output);
    Command command;
    command.args = {FindProgram("pactl")};
    command.args.insert(command.args.end(), args.begin(), args.end());
    command.env = CurrentEnvironment({});
    const pid_t child = Spawn(std::move(command), output.string());
    const auto exited = WaitFor(child, 3s);
    if (!exited) {
        Terminate(child);
        return std::nullopt;
    }
    if (!WIFEXITED(*exited) || WEXITSTATUS(*exited) != 0) {
        return std::nullopt;
    }
    return ReadFile(output);
}

bool VirtualInput::waitForSink(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(Server, &status, WNOHANG) == Server) {
            Server = -1;
            return false;
        }
        const auto sinks = pactl({"list", "short", "sinks"});
        if (sinks && sinks->find(SinkName) != std::string::npos) {
            return true;
        }
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

void VirtualInput::play(const std::vector<std::int16_t>& samples11025Hz)
{
    if (!ok()) {
        PlayerFailed = true;
        return;
    }
    const fs::path file = fs::path(Alsa.dir()) / ("play-" + std::to_string(PlayCount++) + ".raw");
    {
        std::ofstream out(file, std::ios::binary);
        WriteRawSamples(out, samples11025Hz);
    }
    Command command;
    command.args = {FindProgram("pacat"),   "--playback",         "--raw",
                    "--format=s16le",       "--rate=11025",       "--channels=1",
                    std::string("--device=") + SinkName, "--client-name=tonehark-test", file.string()};
    command.env = CurrentEnvironment({{"HOME", (fs::path(Alsa.dir()) / "home").string()}});
    const pid_t player = Spawn(std::move(command), (fs::path(Alsa.dir()) / "players.log").string());
    if (player < 0) {
        PlayerFailed = true;
    } else {
        Players.push_back(player);
    }
}

bool VirtualInput::waitPlayed(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!Players.empty()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        const auto status = WaitFor(Players.front(), std::max(left, 0ms));
        if (!status) {
            return false;
        }
        PlayerFailed = PlayerFailed || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0;
        Players.erase(Players.begin());
    }
    return !PlayerFailed;
}

void VirtualInput::killServer()
{
    if (Server > 0) {
        kill(Server, SIGKILL);
        WaitFor(Server, 3s);
        Server = -1;
    }
    if (Keeper > 0) {
        Terminate(Keeper);
        Keeper = -1;
    }
}

void VirtualInput::pauseServer()
{
    if (Server > 0) {
        kill(Server, SIGSTOP);
    }
}

void VirtualInput::resumeServer()
{
    if (Server > 0) {
        kill(Server, SIGCONT);
    }
}

void VirtualInput::stopPlayers()
{
    for (pid_t player : Players) {
        Terminate(player);
    }
    Players.clear();
}

void VirtualInput::stopServer()
{
    if (Keeper > 0) {
        Terminate(Keeper);
        Keeper = -1;
    }
    if (Server > 0) {
        Terminate(Server);
        Server = -1;
    }
}

}  // namespace tonehark::testing
