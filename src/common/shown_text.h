// How a name, a path or a quoted line is shown to a person: every byte a
// terminal would not show as itself is written as an escape, never raw, so a
// name can neither break a message's one line nor carry a terminal's control
// sequences onto the screen. One rule serves every message of telvix and
// telvix-dump, and the commands they print for pasting.
//
// The rule: a byte from 20h to 7Eh stands for itself, and so does a whole
// UTF-8 sequence of a printable character (U+00A0 on). Tab, line feed and
// carriage return are written \t, \n and \r; every other byte (controls, DEL,
// C1 controls, bytes of no valid UTF-8 sequence) is written \x and two
// hexadecimal digits. These are the escapes of the shell's $'...' quoting.
#pragma once

#include <string>
#include <string_view>

namespace telvix {

// The text with its unshowable bytes escaped (a backslash that stands for
// itself is left alone, as DOS names are full of them).
std::string shown(std::string_view text);

// Whether every byte of the text stands for itself.
bool shows_plainly(std::string_view text);

// The text as one word for a POSIX shell that means exactly its bytes:
// 'C:\FD\DSZ.LOG' in single quotes, or, when it holds a byte that is not
// shown plainly, in the $'...' form with that byte escaped (and \ and '
// escaped as the form needs). A text of letters, digits and the characters
// . _ - / and , alone ("logs/FD.LOG", "history,log") is left bare.
std::string shell_word(std::string_view text);

}  // namespace telvix
