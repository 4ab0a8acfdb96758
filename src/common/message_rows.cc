/*
 * Joins lead, text and unbroken part into one row if that fits; otherwise fills rows greedily,
 * word by word, with the unbroken part as the last word.
 */
#include "common/message_rows.h"

#include <vector>

namespace telvix {
namespace {

// The words of a text, split at runs of blanks.
std::vector<std::string_view> words_of(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && text[at] == ' ') ++at;
    const std::size_t start = at;
    while (at < text.size() && text[at] != ' ') ++at;
    // Trailing blanks leave `start` at the end, so no empty word is added.
    if (at > start) words.push_back(text.substr(start, at - start));
  }
  return words;
}

}  // namespace

std::string message_rows(std::string_view lead, const MessageLine& line, std::size_t width) {
  std::string whole(lead);
  whole += line.text;
  if (!line.unbroken.empty()) whole += (line.text.empty() ? "" : " ") + line.unbroken;
  if (width == 0 || whole.size() <= width) return whole + "\n";

  std::vector<std::string_view> words = words_of(line.text);
  // Added unsplit, so its own blanks are never break points.
  if (!line.unbroken.empty()) words.push_back(line.unbroken);
  const std::string next_lead = std::string(lead) + "  ";
  std::string rows;
  std::string row(lead);
  bool row_has_word = false;
  for (const std::string_view word : words) {
    // The 1 is the joining blank: at width 30, 24 + 1 + 5 still fits. A row without a word takes
    // any word, so none holds the lead alone.
    if (row_has_word && row.size() + 1 + word.size() > width) {
      rows += row + "\n";
      row = next_lead;
      row_has_word = false;
    }
    if (row_has_word) row += ' ';
    row += word;
    row_has_word = true;
  }
  // The last row is still outside `rows`.
  return rows + row + "\n";
}

}  // namespace telvix
