#pragma once

// An SSH server of the test's own on the loopback address, as a machine of
// an archive's farm would be: its host key, the one user key it lets in (the
// current user's, for this server only) and its configuration in a folder of
// its own, and no other way in. It runs while the object lives.

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace tonehark::testing {

class PrivateSshServer {
public:
    // `path`, if given, is the PATH of the server's sessions, as a farm's
    // machines have the program installed.
    explicit PrivateSshServer(const std::filesystem::path& folder, const std::string& path = "");
    ~PrivateSshServer();
    PrivateSshServer(const PrivateSshServer&) = delete;
    PrivateSshServer& operator=(const PrivateSshServer&) = delete;

    // Why it could not be started; empty when it runs.
    const std::string& error() const { return Error; }
    // The ssh command that logs in to it, as GNU parallel's --sshlogin
    // takes it ("ssh -p PORT -i KEY ... 127.0.0.1").
    std::string login() const;

private:
    std::filesystem::path Folder;
    int Port = 0;
    pid_t Pid = -1;
    std::string Error;
};

}  // namespace tonehark::testing
