#include "dump/file_lookup.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "testing/host_folder_fixture.h"

namespace telvix {
namespace {

using FileLookupTest = HostFolderFixture;

// A name is read as given when it exists so; otherwise as telvix finds it.
TEST_F(FileLookupTest, FindsTheFileTelvixFinds) {
  make_folder("mail");
  for (const char* name : {"outbound.his", "LastCall.1", "lastcall.2", "LASTCALL.2", "abc.txt",
                           "Abc.txt", "lastcall.100x", "long-name-here"}) {
    make_file(std::string("mail/") + name, name);
  }
  struct Case {
    const char* file;  // below the test folder
    const char* read;  // what is read, below the test folder
    bool note;
  };
  const Case cases[] = {
      {"mail/outbound.his", "mail/outbound.his", false},
      {"mail/OUTBOUND.HIS", "mail/outbound.his", true},
      {"mail/Outbound.His", "mail/outbound.his", true},
      {"mail/lastcall.1", "mail/LastCall.1", true},
      {"mail/LASTCALL.1", "mail/LastCall.1", true},
      {"mail/lastcall.2", "mail/lastcall.2", false},  // the exact spelling
      {"mail/Lastcall.2", "mail/LASTCALL.2", true},   // then byte order, as telvix
      {"mail/ABC.TXT", "mail/Abc.txt", true},
      {"mail/LASTCALL.100", "mail/lastcall.100x", true},  // by its 8.3 form
      {"mail/long-name", "mail/long-name", false},        // no DOS form: not looked up
      {"mail/OUTBOUND.HIS ", "mail/outbound.his", true},  // telvix drops the blanks
      {"mail/outbound .his", "mail/outbound.his", true},
      {"mail/LASTCALL.3", "mail/LASTCALL.3", false},
      {"MAIL/outbound.his", "MAIL/outbound.his", false},  // folders as spelled
      {"nowhere/OUTBOUND.HIS", "nowhere/OUTBOUND.HIS", false},
  };
  for (const Case& c : cases) {
    const FileLookup lookup = look_up_file(at(c.file), "");
    EXPECT_EQ(lookup.path, at(c.read)) << c.file;
    EXPECT_EQ(lookup.note.has_value(), c.note) << c.file;
    EXPECT_EQ(lookup.problem, std::nullopt) << c.file;
  }
  const FileLookup note = look_up_file(at("mail/OUTBOUND.HIS"), "");
  EXPECT_EQ(note.note, at("mail/OUTBOUND.HIS") + ": no file of that spelling; reading " +
                           at("mail/outbound.his") + ", the file telvix finds under that name");
}

// In a drive folder only letter case counts, and two such names are a clash
// that is told, naming both.
TEST_F(FileLookupTest, InADriveFolderTwoCaseMatchesAreAClash) {
  make_folder("c");
  make_folder("c/fd");
  make_file("c/fd/OUTBOUND.HIS", "1");
  make_file("c/fd/outbound.his", "2");
  make_file("c/fd/lastcall.1", "3");
  make_file("c/fd/lastcall.100x", "4");
  const std::string drives = "C=" + at("c");
  const FileLookup clash = look_up_file(at("c/fd/Outbound.his"), drives);
  // The folders on the way are spelled as the host spells them.
  EXPECT_EQ(clash.problem, "C:\\fd\\OUTBOUND.HIS matches OUTBOUND.HIS and outbound.his; keep one");
  EXPECT_EQ(look_up_file(at("c/fd/LASTCALL.1"), drives).path, at("c/fd/lastcall.1"));
  // No 8.3 form inside a drive folder.
  EXPECT_EQ(look_up_file(at("c/fd/LASTCALL.100"), drives).path, at("c/fd/LASTCALL.100"));
  // Spelled as it is, a name is read as it is.
  const FileLookup exact = look_up_file(at("c/fd/outbound.his"), drives);
  EXPECT_EQ(exact.path, at("c/fd/outbound.his"));
  EXPECT_EQ(exact.problem, std::nullopt);
}

}  // namespace
}  // namespace telvix
