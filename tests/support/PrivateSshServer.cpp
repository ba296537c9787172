#include "tests/support/PrivateSshServer.h"

#include "tests/support/RunProgram.h"
#include "tests/support/SoundFiles.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace tonehark::testing {

namespace {

using namespace std::chrono_literals;

// A port on the loopback address that nothing listens on now.
int FreePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
        port = ntohs(address.sin_port);
    }
    if (fd >= 0) {
        ::close(fd);
    }
    return port;
}

bool Accepts(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool connected = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) {
        ::close(fd);
    }
    return connected;
}

std::string MakeKey(const std::filesystem::path& path)
{
    const ProgramRun run = RunProgram("/usr/bin/ssh-keygen", {"-q", "-t", "ed25519", "-N", "", "-f", path.string()});
    return run.status == 0 ? "" : "ssh-keygen failed: " + run.err;
}

}  // namespace

PrivateSshServer::PrivateSshServer(const std::filesystem::path& folder, const std::string& path) : Folder(folder)
{
    std::filesystem::create_directories(Folder);
    for (const char* key : {"host", "user"}) {
        if (Error.empty()) {
            Error = MakeKey(Folder / key);
        }
    }
    if (!Error.empty()) {
        return;
    }
    std::filesystem::copy_file(Folder / "user.pub", Folder / "authorized_keys");
    Port = FreePort();
    WriteAll(Folder / "sshd_config",
             "Port " + std::to_string(Port) + "\nListenAddress 127.0.0.1\nHostKey " + (Folder / "host").string() +
                 "\nAuthorizedKeysFile " + (Folder / "authorized_keys").string() +
                 "\nPasswordAuthentication no\nKbdInteractiveAuthentication no\nUsePAM no\nStrictModes no\n"
                 "PermitRootLogin prohibit-password\nPidFile none\n"
                 // A home of its own, so that the logins read none of the
                 // user's shell start-up files: a version manager's that
                 // rewrites its folder at each login races with itself and
                 // writes to standard error when logins overlap.
                 "SetEnv HOME=" + (Folder / "home").string() +
                 (path.empty() ? std::string() : " PATH=" + path) + "\n");
    std::filesystem::create_directories(Folder / "home");
    // The server checks for its privilege separation folder when it runs as
    // root; the system's own server makes it at boot.
    if (::geteuid() == 0) {
        ::mkdir("/run/sshd", 0755);
    }
    Pid = ::fork();
    if (Pid == 0) {
        const std::string config = (Folder / "sshd_config").string();
        const std::string log = (Folder / "sshd.log").string();
        // It starts itself anew for each login, by the path it was started with.
        ::execl("/usr/sbin/sshd", "/usr/sbin/sshd", "-D", "-f", config.c_str(), "-E", log.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!Accepts(Port)) {
        if (::waitpid(Pid, nullptr, WNOHANG) == Pid) {
            Pid = -1;
            Error = "sshd ended at once: " + ReadAll(Folder / "sshd.log");
            return;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            Error = "sshd did not listen within 10 s";
            return;
        }
        std::this_thread::sleep_for(10ms);
    }
}

PrivateSshServer::~PrivateSshServer()
{
    if (Pid > 0) {
        ::kill(Pid, SIGTERM);
        ::waitpid(Pid, nullptr, 0);
    }
}

std::string PrivateSshServer::login() const
{
    return "ssh -p " + std::to_string(Port) + " -i " + (Folder / "user").string() +
           " -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o BatchMode=yes -o LogLevel=ERROR"
           " 127.0.0.1";
}

}  // namespace tonehark::testing
