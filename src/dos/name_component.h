// The DOS form of one component of a path (a folder or file name). The core's
// file-name rule puts names into this form before the file system sees them,
// and the host file system puts the names of existing entries into the same
// form to find the one a DOS name means.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace telvix {

// Control characters, the eleven characters DOS keeps out of file names, and
// the wildcards, which name no single file.
bool is_refused_in_name(char c);

// `component` without the blanks at the end of its base name (before its
// first dot) and at the end of its extension: DOS pads both fields with
// blanks in its directory, so "FD .LOG" and "LASTCALL.1 " are FD.LOG and
// LASTCALL.1 to every DOS program. Nothing else changes.
std::string without_padding_blanks(std::string_view component);

// One path component in DOS form: upper case, at most eight characters of
// name and three of extension, no padding blanks (without_padding_blanks,
// taken off before the eight are counted and again after the extension is
// cut). A name without a dot that runs past eight characters goes on as the
// extension, as if a dot stood after the eighth; a longer extension is cut
// to three; an empty one is dropped ("FOO." is "FOO"). nullopt for a
// component that has no DOS form: empty or blanks before its dot, "." or
// "..", one that starts with a dot or holds two, one with a separator (\ or
// /), or one with a character that is_refused_in_name.
std::optional<std::string> normalise_component(const std::string& component);

// The base name of a DOS component in DOS form ("CON" of "CON.TXT") names a
// character device: NUL, CON, PRN, AUX, CLOCK$, COM1 to COM4 or LPT1 to LPT3.
bool names_device(std::string_view base);

}  // namespace telvix
