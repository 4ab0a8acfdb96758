#include "dump/other_file.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "testing/host_folder_fixture.h"

namespace telvix {
namespace {

TEST(OtherFileTest, TextIsWhatDosWritesAsText) {
  const std::pair<std::string, bool> cases[] = {
      {"Z 12345 bps C:\\FD\\HARB.QWK\r\n", true},
      {"tab\tform feed\f\r\n", true},
      {"\x81\xE9 code page letters \xC4\xC4\xC4\r\n", true},
      {"text\r\n\x1A\x01\x02 behind the end-of-data mark", true},
      {"", false},
      {"\x1A only the mark", false},
      {std::string("a NUL\0", 6), false},
      {"an ESC \x1B[31m", false},
      {"a DEL \x7F", false},
      {std::string("\xEA\x07\x0C\x00\x01\x00", 6), false},  // a history record's date
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(reads_as_text(bytes), text) << bytes;
}

using OtherFileOnHostTest = HostFolderFixture;

// The mailer's log is the file that the TELVIX.DAT beside it names on its
// second line, found as telvix finds both; any other file is text or not by
// its bytes.
TEST_F(OtherFileOnHostTest, TheMailerLogIsTheOneTelvixDatNames) {
  make_folder("mail");
  make_file("mail/telvix.dat", "1\r\nFd.Log\r\n1\r\nHARBOUR\r\nRELAYNODE\r\nHARB\r\n");
  make_file("mail/fd.log", std::string("binary\0bytes", 12));  // still the log
  make_file("mail/notes.txt", "a text\r\n");
  make_file("mail/data.bin", std::string("\x01\x02\x03", 3));
  make_folder("other");
  make_file("other/TELVIX.DAT", "1\r\n..\\MAIL\\FD.LOG\r\n1\r\n");
  make_file("other/FD.LOG", "not the log that TELVIX.DAT names\r\n");
  make_folder("lf");
  make_file("lf/TELVIX.DAT", "1\nFD.LOG\n1\n");  // one line to a call: no second line
  make_file("lf/FD.LOG", "a log\r\n");
  make_folder("none");
  make_file("none/FD.LOG", std::string("\x01", 1));
  const std::pair<const char*, OtherFile> cases[] = {
      {"mail/fd.log", OtherFile::kMailerLog}, {"mail/notes.txt", OtherFile::kText},
      {"mail/data.bin", OtherFile::kUnknown}, {"mail/missing.log", OtherFile::kUnknown},
      {"mail", OtherFile::kUnknown},          {"other/FD.LOG", OtherFile::kText},
      {"lf/FD.LOG", OtherFile::kText},        {"none/FD.LOG", OtherFile::kUnknown},
  };
  for (const auto& [file, kind] : cases) {
    EXPECT_EQ(other_file_kind(at(file), ""), kind) << file;
  }
  // In a drive folder the names follow the drive's mapping.
  EXPECT_EQ(other_file_kind(at("mail/fd.log"), "C=" + at("")), OtherFile::kMailerLog);
}

}  // namespace
}  // namespace telvix
