// CSV as RFC 4180 has it, for telvix-dump's --csv: each line ended by a line
// feed alone.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace telvix {

// A CSV field: in double quotes, with inner quotes doubled, when it holds a
// comma, a double quote, a carriage return or a line feed, or begins or ends
// with a blank; as it is otherwise.
std::string csv_field(std::string_view text);
// The fields as one CSV line, ended by a line feed.
std::string csv_line(const std::vector<std::string>& fields);

}  // namespace telvix
