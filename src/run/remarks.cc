#include "run/remarks.h"

#include "common/shown_text.h"

namespace telvix {
namespace {

MessageLine shown_line(const MessageLine& line) {
  return MessageLine{shown(line.text), shown(line.unbroken)};
}

}  // namespace

void Remarks::tell(const MessageLine& line) { causes_.push_back(shown_line(line)); }

void Remarks::note(std::string_view line) {
  if (!quiet_) notes_.push_back(MessageLine{"note: " + shown(line), ""});
}

void Remarks::close_with(const MessageLine& line) { closing_ = shown_line(line); }

std::vector<const MessageLine*> Remarks::all() const {
  std::vector<const MessageLine*> every;
  for (const std::vector<MessageLine>* group : {&causes_, &notes_}) {
    for (const MessageLine& line : *group) every.push_back(&line);
  }
  if (closing_) every.push_back(&*closing_);
  return every;
}

std::vector<std::string> Remarks::lines() const {
  std::vector<std::string> lines;
  for (const MessageLine* line : all()) {
    lines.push_back(line->unbroken.empty() ? line->text : line->text + " " + line->unbroken);
  }
  return lines;
}

std::string Remarks::text(std::size_t width) const {
  std::string text;
  for (const MessageLine* line : all()) text += message_rows("telvix: ", *line, width);
  return text;
}

std::string standard_error_rows(const MessageLine& line, std::size_t width) {
  return message_rows("telvix: ", shown_line(line), width);
}

std::string standard_error_rows(std::string_view line, std::size_t width) {
  return standard_error_rows(MessageLine{std::string(line), ""}, width);
}

}  // namespace telvix
