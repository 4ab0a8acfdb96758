#include "check/file_look.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/file_channel.h"
#include "common/file_name.h"
#include "dos/letter_case.h"
#include "dos/name_component.h"

namespace telvix {
namespace {

// The components of a name as given, after its drive.
std::vector<std::string> given_components(const Text& given) {
  std::string_view rest = given;
  if (rest.size() >= 2 && rest[1] == ':') rest.remove_prefix(2);
  std::vector<std::string> components;
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t end = start;
    while (end < rest.size() && rest[end] != '\\' && rest[end] != '/') ++end;
    if (end > start) components.emplace_back(rest.substr(start, end - start));
    start = end + 1;
  }
  return components;
}

std::string joined(const std::vector<std::string>& names) {
  std::vector<std::string> quoted;
  for (const std::string& name : names) quoted.push_back(in_quotes(name));
  return listed(quoted);
}

}  // namespace

FileLook look_at(FileSystem& file_system, const Text& given) {
  FileLook look;
  look.given = given;
  look.name = form_file_name(given, file_system, &look.refusal);
  if (look.name) look.facts = file_system.inspect(*look.name);
  look.words = look.name ? file_words(file_system, *look.name) : file_words(file_system, given);
  return look;
}

Finding finding_about(const FileLook& look, FindingKind kind, std::string detail,
                      std::int16_t error) {
  return Finding{kind, look.words.name, look.words.host_path, std::move(detail), error};
}

std::optional<std::string> read_bytes(FileSystem& file_system, const DosName& name) {
  FileHandle handle = 0;
  if (file_system.open(name, FileSystem::Access::kRead, &handle) != HostError::kNone) {
    return std::nullopt;
  }
  std::uint64_t length = 0;
  std::optional<std::string> bytes;
  if (file_system.length(handle, &length) == HostError::kNone) {
    std::string read(static_cast<std::size_t>(length), '\0');
    std::size_t got = 0;
    if (file_system.read(handle, 0, read.data(), read.size(), &got) == HostError::kNone) {
      read.resize(got);
      bytes = std::move(read);
    }
  }
  file_system.close(handle);
  return bytes;
}

std::optional<std::string> read_data(FileSystem& file_system, const DosName& name) {
  std::optional<std::string> bytes = read_bytes(file_system, name);
  if (bytes) bytes->resize(std::min(bytes->size(), bytes->find(kEndOfData)));
  return bytes;
}

void add_name_findings(const FileLook& look, bool exempt_last, std::vector<Finding>& findings) {
  // Where the call does not find the folder either, it stops and tells it.
  const bool found = look.name && (look.facts.found == HostError::kNone ||
                                   look.facts.found == HostError::kFileNotFound);
  std::vector<std::string> components = given_components(look.given);
  if (exempt_last && !components.empty()) components.pop_back();
  if (!found) components.clear();
  for (const std::string& component : components) {
    if (component.size() >= 9 && component.find('.') == std::string::npos && component != "." &&
        component != "..") {
      findings.push_back(finding_about(look, FindingKind::kNinthCharacter, in_quotes(component)));
    }
  }
  if (!look.name || look.name->components.empty() || !look.facts.shown) return;
  const std::string& wanted = look.name->components.back();
  std::vector<std::string> twins;
  std::vector<std::string> long_names;
  for (const std::string& entry : look.facts.neighbours) {
    if (upper_case(entry) == wanted) {
      twins.push_back(entry);
    } else if (normalise_component(entry) == wanted) {
      long_names.push_back(entry);
    }
  }
  if (twins.size() > 1)
    findings.push_back(finding_about(look, FindingKind::kCaseTwin, joined(twins)));
  if (twins.empty() && !long_names.empty()) {
    findings.push_back(finding_about(look, FindingKind::kLongHostName, joined(long_names)));
  }
}

}  // namespace telvix
