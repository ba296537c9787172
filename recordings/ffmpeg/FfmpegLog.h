#pragma once

#include <string>

namespace tonehark::ffmpeg {

// FFmpeg writes its own messages to standard error; here it writes none,
// so that every error stays one line of the program's own. What it says at
// the level of an error is kept: the first thing it said since Forget(),
// in its own words, to name the cause of a failure.
void QuietenLogging();

// Forgets what FFmpeg said so far.
void Forget();
// The first error FFmpeg told since Forget() ("moov atom not found"),
// without the name of the part that told it; empty when it told none.
std::string FirstError();

// FFmpeg's words for one of its error codes.
std::string ErrorText(int code);

}  // namespace tonehark::ffmpeg
