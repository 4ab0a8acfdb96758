#include "common/file_name.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "common/run_error.h"

namespace telvix {
namespace {

// The drive answers of a file system; the rule must never touch a file.
class DriveStub : public FileSystem {
 public:
  char current = 'C';
  std::map<char, std::vector<std::string>> directories;

  // Whether a name spelled as a host path lies where DOS programs look.
  bool host_paths_show_devices = true;

  char current_drive() const override { return current; }
  bool shows_devices(const DosName&) const override { return host_paths_show_devices; }
  std::optional<std::vector<std::string>> current_directory(char drive) const override {
    auto it = directories.find(drive);
    if (it == directories.end()) return std::nullopt;
    return it->second;
  }
  HostError open(const DosName&, Access, FileHandle*) override { return touched(); }
  HostError create(const DosName&) override { return touched(); }
  HostError read(FileHandle, std::uint64_t, char*, std::size_t, std::size_t*) override {
    return touched();
  }
  HostError write(FileHandle, std::uint64_t, const char*, std::size_t, std::size_t*) override {
    return touched();
  }
  HostError length(FileHandle, std::uint64_t*) override { return touched(); }
  HostError truncate(FileHandle, std::uint64_t) override { return touched(); }
  HostError sync(FileHandle) override { return touched(); }
  HostError close(FileHandle) override { return touched(); }
  HostError lock(FileHandle, std::uint64_t, std::uint64_t) override { return touched(); }
  HostError reserve(FileHandle, std::uint64_t, std::uint64_t) override { return touched(); }
  HostError sync_folder(const DosName&) override { return touched(); }

 private:
  static HostError touched() {
    ADD_FAILURE() << "the file-name rule called a file operation";
    return HostError::kIoError;
  }
};

// Printable bytes as they are, the others as \xNN, so that a failing case
// shows exactly which bytes differ.
std::string dump(const std::string& bytes) {
  std::string out;
  for (char byte : bytes) {
    const auto c = static_cast<unsigned char>(byte);
    if (c >= 0x20 && c < 0x7f) {
      out.push_back(byte);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

struct Outcome {
  std::int16_t error = 0;
  DosName name;
};

Outcome apply_rule(const std::string& name, const FileSystem& drives) {
  Outcome outcome;
  try {
    outcome.name = normalise_file_name(name, drives);
  } catch (const RunError& e) {
    outcome.error = e.number;
  }
  return outcome;
}

// Thirteen folders of eight letters: 117 characters with their backslashes.
std::string thirteen_folders() {
  std::string path;
  for (int i = 0; i < 13; ++i) path += "ABCDEFGH\\";
  return path;
}

class FileNameTest : public ::testing::Test {
 protected:
  FileNameTest() {
    // The working directory's names are the host's own: lower case, with
    // characters and dots that the rule would refuse.
    drives_.directories['C'] = {"srv", "my mail.2024+x"};
    drives_.directories['D'] = {};
    drives_.directories['E'] = {"bbs"};
  }

  struct Case {
    std::string name;
    std::int16_t error;  // 0: the name passes
    std::string text;
    std::size_t host_components;
    bool null_device;
  };

  void check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      const Outcome got = apply_rule(c.name, drives_);
      SCOPED_TRACE("name \"" + dump(c.name) + "\"");
      EXPECT_EQ(got.error, c.error);
      if (c.error != 0 || got.error != 0) continue;
      EXPECT_EQ(dump(got.name.text), dump(c.text));
      EXPECT_EQ(got.name.host_components, c.host_components);
      EXPECT_EQ(got.name.null_device, c.null_device);
    }
  }

  DriveStub drives_;
};

constexpr std::int16_t kOk = 0;
using error::kBadFileName;
using error::kBadFileNameOrNumber;
using error::kDeviceUnavailable;

TEST_F(FileNameTest, CompletesAndNormalises) {
  const std::string here = "C:\\srv\\my mail.2024+x\\";
  check({
      {"", kBadFileNameOrNumber, "", 0, false},
      // Completion: current drive, current directory, explicit drives.
      {"TELVIX.DAT", kOk, here + "TELVIX.DAT", 2, false},
      {"telvix.dat", kOk, here + "TELVIX.DAT", 2, false},
      {"logs\\fd.log", kOk, here + "LOGS\\FD.LOG", 2, false},
      {"logs/fd.log", kOk, here + "LOGS\\FD.LOG", 2, false},
      {"C:FOO", kOk, here + "FOO", 2, false},
      {"c:\\foo", kOk, "C:\\FOO", 0, false},
      {"\\X", kOk, "C:\\X", 0, false},
      {"/srv/x", kOk, "C:\\SRV\\X", 0, false},
      {"D:foo", kOk, "D:\\FOO", 0, false},
      {"e:foo", kOk, "E:\\bbs\\FOO", 1, false},
      {"E:\\foo", kOk, "E:\\FOO", 0, false},
      {"Q:FOO", kDeviceUnavailable, "", 0, false},
      {"Q:\\FOO", kDeviceUnavailable, "", 0, false},
      {"1:\\FOO", kDeviceUnavailable, "", 0, false},
      // "." and "..", also climbing out of the working directory.
      {".", kOk, "C:\\srv\\my mail.2024+x", 2, false},
      {"..", kOk, "C:\\srv", 1, false},
      {"..\\dsz.log", kOk, "C:\\srv\\DSZ.LOG", 1, false},
      {"..\\..\\dsz.log", kOk, "C:\\DSZ.LOG", 0, false},
      {"..\\..\\..\\dsz.log", kBadFileName, "", 0, false},
      {"\\..", kBadFileName, "", 0, false},
      {"\\A\\.\\B", kOk, "C:\\A\\B", 0, false},
      {"\\A\\..\\B", kOk, "C:\\B", 0, false},
      {"\\A\\\\B\\", kOk, "C:\\A\\B", 0, false},
      {"\\...", kBadFileName, "", 0, false},
      {"\\.PROFILE", kBadFileName, "", 0, false},
      {"\\A\\.X\\B", kBadFileName, "", 0, false},
      // The 8.3 rule.
      {"\\ABCDEFGHI", kOk, "C:\\ABCDEFGH.I", 0, false},
      {"\\LASTCALL1", kOk, "C:\\LASTCALL.1", 0, false},
      {"\\ABCDEFGHIJKL", kOk, "C:\\ABCDEFGH.IJK", 0, false},
      {"\\ABCDEFGH", kOk, "C:\\ABCDEFGH", 0, false},
      {"\\readme.markdown", kOk, "C:\\README.MAR", 0, false},
      {"\\transfer_logs\\x", kOk, "C:\\TRANSFER._LO\\X", 0, false},
      {"\\FOO.", kOk, "C:\\FOO", 0, false},
      {"\\ABCDEFGHI.X", kBadFileName, "", 0, false},
      {"\\A.B.C", kBadFileName, "", 0, false},
      {"\\A..B", kBadFileName, "", 0, false},
      // Leading blanks stay, bytes above 7Fh are not upper-cased.
      {" A ", kOk, here + " A", 2, false},
      {"\\\xe4rger.txt", kOk, "C:\\\xe4RGER.TXT", 0, false},
  });
}

TEST_F(FileNameTest, DropsTheBlanksDosPadsNamesWith) {
  const std::string here = "C:\\srv\\my mail.2024+x\\";
  check({
      {"LASTCALL.1 ", kOk, here + "LASTCALL.1", 2, false},
      {"LASTCALL .1", kOk, here + "LASTCALL.1", 2, false},
      {"LASTCALL1  ", kOk, here + "LASTCALL.1", 2, false},
      {"FD .LOG", kOk, here + "FD.LOG", 2, false},
      {"C:\\FD\\DSZ .LOG", kOk, "C:\\FD\\DSZ.LOG", 0, false},
      {"C:\\FD\\DSZ.LOG   ", kOk, "C:\\FD\\DSZ.LOG", 0, false},
      {"C:\\FD \\LOGS .OLD\\DSZ.LOG", kOk, "C:\\FD\\LOGS.OLD\\DSZ.LOG", 0, false},
      {"/fd /fd.log ", kOk, "C:\\FD\\FD.LOG", 0, false},
      {"e:fd .log", kOk, "E:\\bbs\\FD.LOG", 1, false},
      // Nothing left of a component, or of the whole name.
      {" .LOG", kBadFileName, "", 0, false},
      {"C:\\FD\\ .LOG", kBadFileName, "", 0, false},
      {"C:\\   \\FD.LOG", kBadFileName, "", 0, false},
      {" ", kBadFileName, "", 0, false},
      {"   ", kBadFileName, "", 0, false},
      {"C:   ", kBadFileName, "", 0, false},
      // Blanks elsewhere are part of the name.
      {" FD.LOG", kOk, here + " FD.LOG", 2, false},
      {"FD. LOG", kOk, here + "FD. LO", 2, false},
      {"ABCDEFGHI .X", kBadFileName, "", 0, false},
  });
}

TEST_F(FileNameTest, RefusesForbiddenCharactersAndWildcards) {
  std::vector<Case> cases;
  for (std::string bad :
       {"\"", "+", ",", ":", ";", "<", "=", ">", "[", "]", "|", "*", "?", "\t", "\x01", "\x1f"}) {
    cases.push_back({"\\MAIL\\A" + bad + "B", kBadFileName, "", 0, false});
  }
  cases.push_back({std::string("\\A\0B", 4), kBadFileName, "", 0, false});
  cases.push_back({"*.*", kBadFileName, "", 0, false});
  cases.push_back({"C:\\MAIL?\\X", kBadFileName, "", 0, false});
  // A colon anywhere but behind the drive letter.
  cases.push_back({"C:FOO:BAR", kBadFileName, "", 0, false});
  cases.push_back({"COM3:", kBadFileName, "", 0, false});
  // The step that completes the name comes first: no such drive wins.
  cases.push_back({"Q:A*B", kDeviceUnavailable, "", 0, false});
  check(cases);
}

TEST_F(FileNameTest, NamesDevices) {
  const std::string here = "C:\\srv\\my mail.2024+x\\";
  check({
      {"COM1:", kDeviceUnavailable, "", 0, false},
      {"com2:anything", kDeviceUnavailable, "", 0, false},
      {"LPT1:", kDeviceUnavailable, "", 0, false},
      {"lpt3:", kDeviceUnavailable, "", 0, false},
      {"KYBD:", kDeviceUnavailable, "", 0, false},
      {"SCRN:", kDeviceUnavailable, "", 0, false},
      {"CONS:", kDeviceUnavailable, "", 0, false},
      {"PIPE:", kDeviceUnavailable, "", 0, false},
      {"CON", kDeviceUnavailable, "", 0, false},
      {"\\X\\aux.log", kDeviceUnavailable, "", 0, false},
      {"PRN", kDeviceUnavailable, "", 0, false},
      {"com4", kDeviceUnavailable, "", 0, false},
      {"LPT1.TXT", kDeviceUnavailable, "", 0, false},
      {"COM5", kOk, here + "COM5", 2, false},
      {"CONX", kOk, here + "CONX", 2, false},
      {"\\CON\\X", kOk, "C:\\CON\\X", 0, false},
      // NUL in any folder, with any extension.
      {"NUL", kOk, here + "NUL", 2, true},
      {"\\LOGS\\nul.txt", kOk, "C:\\LOGS\\NUL.TXT", 0, true},
      {"D:\\NUL.", kOk, "D:\\NUL", 0, true},
      {"NULL", kOk, here + "NULL", 2, false},
      {"\\NUL\\X", kOk, "C:\\NUL\\X", 0, false},
      // With padding blanks, and CLOCK$.
      {"CON ", kDeviceUnavailable, "", 0, false},
      {"con .log", kDeviceUnavailable, "", 0, false},
      {"C:\\FD\\CLOCK$", kDeviceUnavailable, "", 0, false},
      {"clock$.txt  ", kDeviceUnavailable, "", 0, false},
      {"lpt2 .", kDeviceUnavailable, "", 0, false},
      {"NUL ", kOk, here + "NUL", 2, true},
      {"\\LOGS\\NUL .TXT", kOk, "C:\\LOGS\\NUL.TXT", 0, true},
      {"CLOCK", kOk, here + "CLOCK", 2, false},
      {"CLOCK$$", kOk, here + "CLOCK$$", 2, false},
  });
}

TEST_F(FileNameTest, HostPathsNameDevicesOnlyWhereDosLooks) {
  // Where the host says no DOS program looks, only a name spelled as a host
  // path ("/...") is a plain file; DOS spellings name the devices still.
  drives_.host_paths_show_devices = false;
  const std::string here = "C:\\srv\\my mail.2024+x\\";
  check({
      {"/srv/bbs/logs/com1.log", kOk, "C:\\SRV\\BBS\\LOGS\\COM1.LOG", 0, false},
      {"/srv/bbs/con ", kOk, "C:\\SRV\\BBS\\CON", 0, false},
      {"/srv/bbs/nul", kOk, "C:\\SRV\\BBS\\NUL", 0, false},
      {"/srv/bbs/clock$", kOk, "C:\\SRV\\BBS\\CLOCK$", 0, false},
      {"\\srv\\bbs\\com1.log", kDeviceUnavailable, "", 0, false},
      {"C:/srv/bbs/com1.log", kDeviceUnavailable, "", 0, false},
      {"com1.log", kDeviceUnavailable, "", 0, false},
      {"NUL", kOk, here + "NUL", 2, true},
  });
  drives_.host_paths_show_devices = true;
  check({
      {"/srv/bbs/logs/com1.log", kDeviceUnavailable, "", 0, false},
      {"/srv/bbs/nul", kOk, "C:\\SRV\\BBS\\NUL", 0, true},
  });
}

TEST_F(FileNameTest, LimitsTheGivenNameTo129Characters) {
  const std::string folders = thirteen_folders();
  const std::string at_limit = folders + "ABCDE.TXT";  // "C:\" + 126 = 129
  const std::string over = folders + "ABCDEF.TXT";     // 130
  check({
      {"C:\\" + at_limit, kOk, "C:\\" + at_limit, 0, false},
      {"C:\\" + over, kBadFileName, "", 0, false},
      // Judged after the rule: what ".." removes and what the extension loses
      // does not count.
      {"C:\\X\\..\\" + at_limit, kOk, "C:\\" + at_limit, 0, false},
      {"C:\\" + folders + "ABCDE.TXTXYZ", kOk, "C:\\" + at_limit, 0, false},
      {"C:\\" + folders + "ABCDEFGHI", kBadFileName, "", 0, false},
      // The working directory counts as nothing.
      {at_limit, kOk, "C:\\srv\\my mail.2024+x\\" + at_limit, 2, false},
      {over, kBadFileName, "", 0, false},
  });
}

TEST_F(FileNameTest, KeepsHostComponentsApart) {
  const DosName name = normalise_file_name("..\\logs\\fd.log", drives_);
  EXPECT_EQ(name.drive, 'C');
  EXPECT_EQ(name.components, (std::vector<std::string>{"srv", "LOGS", "FD.LOG"}));
  EXPECT_EQ(name.host_components, 1u);
}

TEST_F(FileNameTest, HostTreeAsDriveZero) {
  // A drive mapping is set but the working directory lies outside it.
  drives_.current = 0;
  drives_.directories.erase('C');
  drives_.directories[0] = {"home", "sysop"};
  check({
      {"TELVIX.DAT", kOk, "\\home\\sysop\\TELVIX.DAT", 2, false},
      {"/srv/bbs/dsz.log", kOk, "\\SRV\\BBS\\DSZ.LOG", 0, false},
      {"..\\..\\x", kOk, "\\X", 0, false},
      {"C:FOO", kDeviceUnavailable, "", 0, false},
      {"D:\\FOO", kOk, "D:\\FOO", 0, false},
  });
  EXPECT_EQ(normalise_file_name("\\X", drives_).drive, 0);
}

}  // namespace
}  // namespace telvix
