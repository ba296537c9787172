#pragma once

namespace tonehark {

// While an object of this class lives, what is written to the process's
// standard error (descriptor 2) goes to /dev/null. libmpg123, under
// libsndfile, writes its warnings there on its own ("Note: Illegal
// Audio-MPEG-Header ...") and neither library offers a switch to stop it;
// the decode mode makes each call into libsndfile inside one of these, so
// that all that reaches standard error is its own one-line reports.
//
// Descriptor 2 is swapped with dup2(), which replaces it in one step: it is
// never closed on the way, so no file that another thread opens meanwhile
// can be given its number, and no write meets a closed descriptor. What
// another thread writes to standard error while a guard lives is lost,
// though, so guards are for code that runs while no other thread writes
// there: the decode mode runs on one thread (libsoxr is asked for one), and
// writes its own lines only between the guarded calls. Guards may nest.
class QuietStandardError {
public:
    QuietStandardError();
    ~QuietStandardError();
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

private:
    int Saved = -1;  // standard error as it was; -1 when it was closed
};

}  // namespace tonehark
