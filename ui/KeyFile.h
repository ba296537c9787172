#pragma once

#include <QString>

#include <string>

namespace tonehark {

// Writes `bytes` into the file at `path`, replacing what it held, whole or
// not at all: the bytes go to a new file beside it, which takes the file's
// place only once all is written, so that a failure leaves the file as it
// was and no part of the new one behind. Empty when it worked; otherwise
// why not, in words for the user ("Permission denied").
std::string WriteFileWhole(const QString& path, const std::string& bytes);

}  // namespace tonehark
