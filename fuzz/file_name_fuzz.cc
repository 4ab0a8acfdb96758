// The file-name rule on any name, from several current drives and folders.
// The only failures are RunError 52, 64 and 68; the components the name gave
// are upper case, 8.3, free of the refused characters and of padding blanks,
// and each is its own normal form; the completed text spells drive and components; a name and its
// upper-case form name the same file; and the completed text, given again,
// names the same file again.
//
// Input: byte 0 picks the current drive and folder; the rest is the name.
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "common/file_name.h"
#include "common/text.h"
#include "dos/name_component.h"
#include "fuzz_support.h"
#include "testing/fake_file_system.h"

namespace telvix {
namespace {

struct Place {
  char drive;
  std::vector<std::string> folder;
};

const Place kPlaces[] = {
    {'C', {}},
    {'C', {"MAIL"}},
    {'C', {"FD", "LOGS"}},
    {'D', {"BBS", "QWK.NET", "IN"}},
};

bool is_refused(char c) {
  return static_cast<unsigned char>(c) < 0x20 ||
         std::string_view("\"+,:;<=>[]|*?\\/").find(c) != std::string_view::npos;
}

void check_component(const std::string& component, const std::string& context) {
  FUZZ_REQUIRE(!component.empty() && component.size() <= 12, context);
  const std::size_t dot = component.find('.');
  const std::size_t base = dot == std::string::npos ? component.size() : dot;
  FUZZ_REQUIRE(base >= 1 && base <= 8, context);
  FUZZ_REQUIRE(component[base - 1] != ' ', context);  // no padding blanks
  if (dot != std::string::npos) {
    const std::string extension = component.substr(dot + 1);
    FUZZ_REQUIRE(!extension.empty() && extension.size() <= 3, context);
    FUZZ_REQUIRE(extension.find('.') == std::string::npos, context);
    FUZZ_REQUIRE(extension.back() != ' ', context);
  }
  FUZZ_REQUIRE(without_padding_blanks(component) == component, context);
  for (char c : component) {
    FUZZ_REQUIRE(!(c >= 'a' && c <= 'z'), context);
    FUZZ_REQUIRE(!is_refused(c), context);
  }
  FUZZ_REQUIRE(normalise_component(component) == component, context);
}

std::string name_text(const DosName& name) {
  std::string out = quoted(name.text) + " drive " + std::string(1, name.drive) + " [";
  for (const std::string& component : name.components) out += " " + quoted(component);
  return out + " ] from the folder " + std::to_string(name.host_components) +
         (name.null_device ? " null device" : "");
}

}  // namespace
}  // namespace telvix

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace telvix;
  if (size < 1) return 0;
  const Place& place = kPlaces[data[0] % std::size(kPlaces)];
  const Text name(reinterpret_cast<const char*>(data) + 1, size - 1);

  FakeFileSystem drives;
  drives.add_drive('C');
  drives.add_drive('D');
  drives.set_current_directory('C', {"WORK"});
  drives.set_current_drive(place.drive);
  drives.set_current_directory(place.drive, place.folder);

  DosName result;
  const int failure = error_of([&] { result = normalise_file_name(name, drives); });
  FUZZ_REQUIRE(failure == -1 || failure == error::kBadFileNameOrNumber ||
                   failure == error::kBadFileName || failure == error::kDeviceUnavailable,
               quoted(name) + " raised " + std::to_string(failure));

  // Letter case does not matter: the upper-case form fares the same.
  DosName upper;
  const int upper_failure =
      error_of([&] { upper = normalise_file_name(upper_case(name), drives); });
  FUZZ_REQUIRE(upper_failure == failure, quoted(name));
  if (failure != -1) return 0;
  const std::string context = quoted(name) + " gave " + name_text(result);
  FUZZ_REQUIRE(upper.text == result.text && upper.components == result.components &&
                   upper.null_device == result.null_device,
               context + "\nupper case gave " + name_text(upper));

  FUZZ_REQUIRE(result.drive >= 'A' && result.drive <= 'Z', context);
  FUZZ_REQUIRE(result.host_components <= result.components.size(), context);
  std::string text = std::string{result.drive, ':', '\\'};
  std::size_t given_length = 3;
  for (std::size_t i = 0; i < result.components.size(); ++i) {
    if (i > 0) text += '\\';
    text += result.components[i];
    if (i >= result.host_components) {
      check_component(result.components[i], context);
      given_length += result.components[i].size() + (i > result.host_components ? 1 : 0);
    }
  }
  FUZZ_REQUIRE(result.text == text, context);
  FUZZ_REQUIRE(given_length <= 129, context);

  // The completed text names the same file again, when it is short enough
  // for the rule to take it whole.
  if (result.text.size() <= 129) {
    DosName again;
    const int again_failure = error_of([&] { again = normalise_file_name(result.text, drives); });
    FUZZ_REQUIRE(again_failure == -1, context + " raised " + std::to_string(again_failure));
    FUZZ_REQUIRE(again.text == result.text && again.drive == result.drive &&
                     again.components == result.components &&
                     again.null_device == result.null_device,
                 context + "\nagain gave " + name_text(again));
  }
  return 0;
}
