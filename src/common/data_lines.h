// The lines of a text file's data (its bytes up to the first 1Ah) as a call
// reads them, cut by the call's own line rules (HeldLines, file_channel.h)
// without raising: for what only looks at a file (telvix --check,
// telvix-dump), never for a call, which reads through text_file.cc.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace telvix {

// The data's lines, each ended by CR LF (the last may have no end), NULs taken
// out as a reader drops them, up to the first line a call fails on (one
// longer than 32,766 bytes). `*first_odd_end` takes the number of the first
// line ended otherwise (an LF alone, a CR alone), 0 when there is none.
std::vector<std::string> data_lines(std::string_view data, std::size_t* first_odd_end);

}  // namespace telvix
