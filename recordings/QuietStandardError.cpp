#include "recordings/QuietStandardError.h"

#include <fcntl.h>
#include <unistd.h>

namespace tonehark {

QuietStandardError::QuietStandardError()
{
    // Opened once, and kept for the life of the program.
    static const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0) {
        return;
    }
    Saved = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (Saved >= 0) {
        ::dup2(null, STDERR_FILENO);
    }
}

QuietStandardError::~QuietStandardError()
{
    if (Saved >= 0) {
        ::dup2(Saved, STDERR_FILENO);
        ::close(Saved);
    }
}

}  // namespace tonehark
