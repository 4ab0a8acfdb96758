// A command line as a POSIX shell splits it into words, for tests that run
// the commands telvix prints for pasting: words apart at blanks, each bare,
// in single quotes or in the $'...' form, or several of these run together.
// Only the forms shell_word (common/shown_text.h) writes are read; any
// other, such as "..." or a $ expansion, is kept as it stands.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace telvix {

inline std::vector<std::string> shell_words(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  const auto hex = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == ' ') {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
      continue;
    }
    in_word = true;
    if (c == '\'') {
      const std::size_t end = line.find('\'', i + 1);
      word += line.substr(i + 1, end - i - 1);
      i = end == std::string::npos ? line.size() : end;
    } else if (c == '$' && i + 1 < line.size() && line[i + 1] == '\'') {
      for (i += 2; i < line.size() && line[i] != '\''; ++i) {
        if (line[i] != '\\' || i + 1 >= line.size()) {
          word += line[i];
          continue;
        }
        const char escaped = line[++i];
        if (escaped == 't') {
          word += '\t';
        } else if (escaped == 'n') {
          word += '\n';
        } else if (escaped == 'r') {
          word += '\r';
        } else if (escaped == 'x' && i + 2 < line.size()) {
          word += static_cast<char>(hex(line[i + 1]) * 16 + hex(line[i + 2]));
          i += 2;
        } else {
          word += escaped;
        }
      }
    } else if (c == '\\' && i + 1 < line.size()) {
      word += line[++i];
    } else {
      word += c;
    }
  }
  if (in_word) words.push_back(word);
  return words;
}

}  // namespace telvix
