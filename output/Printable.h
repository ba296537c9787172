#pragma once

#include <string>
#include <string_view>

namespace tonehark {

// Text from outside (a file name, an argument, a library's words) made safe
// to show on a terminal in one line: UTF-8 passes as it is, while control
// characters, a backslash and bytes that are not UTF-8 are written as
// escapes, so that a name can neither drive the terminal nor break a line,
// and two different names never look alike:
//   ESC \e, BEL \a, BS \b, TAB \t, LF \n, VT \v, FF \f, CR \r, \ itself \\,
//   any other control character or stray byte \xNN (each byte of a C1
//   control character too, U+0080 to U+009F).
// Output meant for programs (JSON and the like) escapes in its own way and
// takes the bytes as they are instead.
std::string Printable(std::string_view text);

// The text with each byte that is not part of well-formed UTF-8 replaced by
// U+FFFD, as text for programs must be.
std::string ValidUtf8(std::string_view text);

}  // namespace tonehark
