#include "common/file_words.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/fake_file_system.h"

namespace telvix {
namespace {

// The in-memory disk as a DOS emulator's drive: the sysop knows its files by
// their DOS names.
class MappedFakeFileSystem : public FakeFileSystem {
 public:
  bool maps_drives() const override { return true; }
};

template <typename Files>
Files mail_folder() {
  Files files;
  files.add_folder("C:\\MAIL\\LOGS");
  files.add_folder("C:\\OTHER");
  files.set_current_directory('C', {"MAIL"});
  files.add_file("C:\\MAIL\\FD.LOG", "log");
  files.add_file("C:\\MAIL\\LOGS\\FD.LOG", "log");
  files.add_file("C:\\OTHER\\X.LOG", "log");
  return files;
}

struct WordsCase {
  const char* given;   // as TELVIX.DAT or DSZLOG gives it
  const char* plain;   // the first mention without drives mapped
  const char* mapped;  // and with them
};

// clang-format off
const WordsCase kCases[] = {
    // Inside the working folder: relative to it, as found on disk.
    {"FD.LOG", "FD.LOG", "C:\\MAIL\\FD.LOG (/MAIL/FD.LOG)"},
    {"logs\\fd.log", "LOGS/FD.LOG", "C:\\MAIL\\LOGS\\FD.LOG (/MAIL/LOGS/FD.LOG)"},
    // Outside it: the whole host path.
    {"\\OTHER\\X.LOG", "/OTHER/X.LOG", "C:\\OTHER\\X.LOG (/OTHER/X.LOG)"},
    // Still to be created: the name it will be created under.
    {"new.log", "NEW.LOG", "C:\\MAIL\\NEW.LOG (/MAIL/NEW.LOG)"},
    // Where its folder is missing, the path as DOS spells it.
    {"NONE\\FD.LOG", "NONE/FD.LOG", "C:\\MAIL\\NONE\\FD.LOG (/MAIL/NONE/FD.LOG)"},
    // A name the rule refuses: as given, quoted, in either form.
    {"FD?.LOG", "\"FD?.LOG\"", "\"FD?.LOG\""},
    {"   ", "\"   \"", "\"   \""},
};
// clang-format on

TEST(FileWordsTest, AFileIsNamedAsTheSysopKnowsIt) {
  const FakeFileSystem plain = mail_folder<FakeFileSystem>();
  const MappedFakeFileSystem mapped = mail_folder<MappedFakeFileSystem>();
  for (const WordsCase& c : kCases) {
    SCOPED_TRACE(c.given);
    EXPECT_EQ(first_mention(file_words(plain, Text(c.given))), c.plain);
    const FileWords words = file_words(mapped, Text(c.given));
    EXPECT_EQ(first_mention(words), c.mapped);
    // Every later mention: the name alone.
    EXPECT_EQ(words.name, std::string(c.mapped).substr(0, std::string(c.mapped).find(" (")));
  }
}

}  // namespace
}  // namespace telvix
