#include "check/folder_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/message_rows.h"
#include "testing/example_mailer.h"
#include "testing/fake_file_system.h"
#include "testing/fake_process.h"

namespace telvix {
namespace {

const char* const kExampleFiles[] = {"TELVIX.DAT", "DSZ.LOG", "LASTCALL.1", "OUTBOUND.HIS",
                                     "FD.LOG"};

std::string path(const std::string& name) { return "C:\\MAIL\\" + name; }

std::string crlf_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// A transfer line as DSZ writes it.
std::string z_line(const std::string& code, const std::string& file, const std::string& serial) {
  return code + "  48213 19200 bps 1605 cps   0 errors     0  1024 " + file + " " + serial;
}

std::string table_with(const std::vector<std::string>& networks, const std::string& count = "",
                       const std::string& suffix = "1", const std::string& log = "FD.LOG") {
  std::vector<std::string> lines = {suffix, log,
                                    count.empty() ? std::to_string(networks.size() / 3) : count};
  lines.insert(lines.end(), networks.begin(), networks.end());
  return crlf_lines(lines);
}

const std::vector<std::string> kNetworks = {"HARBOUR", "RelayNode", "harb",
                                            "FIDOQWK", "Hub42",     "HUB42"};

// The example mailer folder as C:\MAIL, the current directory, with DSZLOG
// naming its transfer log.
struct Folder {
  Folder() {
    fs.add_folder("C:\\MAIL");
    fs.set_current_directory('C', {"MAIL"});
    for (const char* name : kExampleFiles) fs.add_file(path(name), example_file(name));
  }
  void append_to_log(const std::string& line) {
    fs.add_file(path("DSZ.LOG"), *fs.contents(path("DSZ.LOG")) + line + "\r\n");
  }

  FakeFileSystem fs;
  FakeEnvironment environment{{"DSZLOG=C:\\MAIL\\DSZ.LOG"}};
};

std::map<std::string, std::string> snapshot(const FakeFileSystem& fs) {
  std::map<std::string, std::string> files;
  for (const std::string& file : fs.file_paths()) files[file] = *fs.contents(file);
  return files;
}

// The check of the folder, which must leave every file as it was.
FolderCheck checked(Folder& folder, const std::optional<Text>& network = std::nullopt) {
  const std::map<std::string, std::string> before = snapshot(folder.fs);
  FolderCheck check = check_folder(folder.fs, folder.environment, network);
  EXPECT_EQ(snapshot(folder.fs), before) << "the check changed a file";
  EXPECT_EQ(folder.fs.open_handle_count(), 0u);
  return check;
}

// Each finding, broken at blanks as a terminal of 80 columns shows it, takes
// at most two rows: so a sysop reads it at a glance.
void expect_findings_fit_two_rows(const FolderCheck& check) {
  for (const Finding& finding : check.findings) {
    const std::string line = finding_line(finding);
    const std::string rows = message_rows("", MessageLine{line, ""}, 80);
    EXPECT_LE(std::count(rows.begin(), rows.end(), '\n'), 2) << rows;
  }
}

std::set<FindingKind> kinds_of(const FolderCheck& check) {
  std::set<FindingKind> kinds;
  for (const Finding& finding : check.findings) kinds.insert(finding.kind);
  return kinds;
}

TEST(FolderCheckTest, TheExampleFolderGivesNoFinding) {
  Folder folder;
  for (const std::optional<Text>& network :
       {std::optional<Text>(), std::optional<Text>("harbour"), std::optional<Text>("FIDOQWK")}) {
    const FolderCheck check = checked(folder, network);
    EXPECT_TRUE(check.findings.empty()) << check_report(check);
    EXPECT_EQ(check_report(check), "no problems, no notes in 5 files\n");
  }
}

TEST(FolderCheckTest, AFirstRunFolderGivesNotesOnly) {
  Folder folder;
  for (const char* name : {"LASTCALL.1", "OUTBOUND.HIS", "FD.LOG"})
    folder.fs.remove_file(path(name));
  const FolderCheck check = checked(folder);
  EXPECT_EQ(problem_count(check.findings), 0u) << check_report(check);
  ASSERT_EQ(check.findings.size(), 3u) << check_report(check);
  for (const Finding& finding : check.findings) {
    EXPECT_EQ(finding.kind, FindingKind::kMissingFirstCall);
  }
  EXPECT_EQ(
      finding_line(check.findings[0]),
      "LASTCALL.1: note: missing: the first call creates it; nothing, if this is a new setup");
  EXPECT_NE(check_report(check).find("\nno problems, 3 notes in 5 files\n"), std::string::npos);
  expect_findings_fit_two_rows(check);
}

// Each case makes one mistake in the example folder; the check finds it, and
// only what follows from it.
TEST(FolderCheckTest, EachMistakeIsFoundAndNamed) {
  struct Case {
    const char* mistake;
    std::function<void(Folder&)> make;
    std::set<FindingKind> found;
    const char* detail;  // stands in the report
    std::optional<Text> network = std::nullopt;
  };
  using K = FindingKind;
  const auto table = [](std::string bytes) {
    return [bytes](Folder& f) { f.fs.add_file(path("TELVIX.DAT"), bytes); };
  };
  std::vector<std::string> same_name = kNetworks;
  same_name[3] = "harbour";
  std::vector<std::string> leading_blank = kNetworks;
  leading_blank[0] = " HARBOUR";
  std::vector<std::string> long_name = kNetworks;
  long_name[0] = "HARBOURMASTERS OF THE NORTH SEA LTD";
  std::vector<std::string> long_via = kNetworks;
  long_via[1] = "RELAY NODE OF THE HARBOURMASTERS, NORTH SEA";
  std::vector<std::string> empty_id = kNetworks;
  empty_id[5] = "";
  std::vector<std::string> inside = kNetworks;
  inside.insert(inside.end(), {"XHARBOUR", "RelayNode", "XHARB"});

  const Case cases[] = {
      {"TELVIX.DAT missing",
       [](Folder& f) { f.fs.remove_file(path("TELVIX.DAT")); },
       {K::kTableMissing},
       "TELVIX.DAT: problem (error 53): missing; write it, or run TELVIX in the folder that "
       "holds it"},
      {"TELVIX.DAT unreadable",
       [](Folder& f) { f.fs.set_unreadable(path("TELVIX.DAT"), true); },
       {K::kTableUnusable},
       "(this user may not read it)"},
      {"LF line ends",
       table("1\nFD.LOG\n2\nHARBOUR\nRelayNode\nharb\n"),
       {K::kTableLineEnds},
       "first at line 1"},
      {"two lines", table("1\r\nFD.LOG\r\n"), {K::kTableTooShort}, "(2 lines)"},
      {"a line too long for a call",
       table(table_with({"HARBOUR", std::string(32767, 'V'), "harb"})),
       {K::kTableLineFails},
       "TELVIX.DAT: problem (error 5): a line longer than 32,766 bytes (line 5)"},
      {"a line too long past the rows a call reads",
       table(table_with(kNetworks, "1") + std::string(32767, 'x') + "\r\n"),
       {K::kCountBelowRows},
       "(1 for 2 networks)"},
      {"a transfer-log line too long for a call",
       [](Folder& f) { f.append_to_log(std::string(40000, 'x')); },
       {K::kLogLinesFail},
       "DSZ.LOG: problem (error 5): a line longer than 32,766 bytes, or more than 16,383 lines "
       "(line 5)"},
      {"a transfer log of more lines than a call takes",
       [](Folder& f) {
         std::string log = *f.fs.contents(path("DSZ.LOG"));
         for (int i = 0; i < 16380; ++i)
           log += "R  1 1 bps 1 cps   0 errors     0  1024 C:\\X 1\r\n";
         f.fs.add_file(path("DSZ.LOG"), log);
       },
       {K::kLogLinesFail},
       "problem (error 9): a line longer than 32,766 bytes, or more than 16,383 lines (16384 "
       "lines)"},
      {"a count of none",
       table(table_with(kNetworks, "none")),
       {K::kCountZero},
       "line 3 reads as zero, so calls stop there (\"none\")"},
      {"a count past 16 bits",
       table(table_with(kNetworks, "40000")),
       {K::kCountFails},
       "problem (error 6): a count of networks on line 3 that a call refuses (\"40000\")"},
      {"a negative count",
       table(table_with(kNetworks, "-1")),
       {K::kCountFails},
       "problem (error 9): a count of networks on line 3 that a call refuses (\"-1\")"},
      {"a count with a bad type letter",
       table(table_with(kNetworks, "1.5%")),
       {K::kCountFails},
       "(error 13): a count of networks on line 3 that a call refuses (\"1.5%\")"},
      {"a count below the rows",
       table(table_with(kNetworks, "1")),
       {K::kCountBelowRows},
       "problem: a count below the networks that follow: calls skip the rest (1 for 2 networks)"},
      {"a count beyond the rows",
       table(table_with(kNetworks, "3")),
       {K::kCountBeyondRows},
       "problem (error 62): a count above the networks that follow (3 for 2 networks)"},
      {"two networks of one name",
       table(table_with(same_name)),
       {K::kSameName},
       "a call takes the first (rows 1 and 2, \"HARBOUR\")"},
      {"a leading blank",
       table(table_with(leading_blank)),
       {K::kUnreachableName},
       "row 1, \" HARBOUR\""},
      {"a long network name",
       table(table_with(long_name)),
       {K::kNameTooLong},
       "35 characters, \"A LTD\" is cut"},
      {"a long via name",
       table(table_with(long_via)),
       {K::kViaNameTooLong},
       "43 characters; LASTCALL drops \"SEA\", OUTBOUND.HIS \"H SEA\""},
      {"an empty packet id",
       table(table_with(empty_id)),
       {K::kEmptyPacketId, K::kPacketRepeated},
       "row 2, \"FIDOQWK\""},
      {"a packet id inside another",
       table(table_with(inside)),
       {K::kPacketIdInside},
       "(row 1's HARB.QWK is in row 3's XHARB.QWK)"},
      {"no such network",
       [](Folder&) {},
       {K::kNoSuchNetwork},
       "no such network (\"HAVEN\"; it holds \"HARBOUR\", \"FIDOQWK\")",
       Text("haven")},
      {"DSZLOG unset",
       [](Folder& f) { f.environment = FakeEnvironment(); },
       {K::kDszlogUnset},
       "DSZLOG: problem (error 52): not set, or empty; export DSZLOG='C:\\FD\\DSZ.LOG' in the "
       "script that runs TELVIX, and SET it under DOS for the transfer program"},
      {"DSZLOG empty",
       [](Folder& f) { f.environment = FakeEnvironment({"DSZLOG="}); },
       {K::kDszlogUnset},
       "DSZLOG: problem"},
      {"the log missing",
       [](Folder& f) { f.fs.remove_file(path("DSZ.LOG")); },
       {K::kLogMissing},
       "DSZ.LOG: problem (error 53): the transfer log is missing"},
      {"the log unreadable",
       [](Folder& f) { f.fs.set_unreadable(path("DSZ.LOG"), true); },
       {K::kLogUnusable},
       "(this user may not read it)"},
      {"the log empty",
       [](Folder& f) { f.fs.add_file(path("DSZ.LOG"), ""); },
       {K::kLogEmpty},
       "holds no line"},
      {"the log a 1Ah mark first",
       [](Folder& f) { f.fs.add_file(path("DSZ.LOG"), "\x1AZ  1"); },
       {K::kLogEmpty},
       "holds no line"},
      {"the log of LF line ends",
       [](Folder& f) {
         f.fs.add_file(path("DSZ.LOG"), z_line("Z", "C:\\PKT\\HARB.QWK", "1") + "\n" +
                                            z_line("Z", "C:\\PKT\\HARB.REP", "2") + "\n");
       },
       {K::kLogLineEnds},
       "first at line 1"},
      {"a newest line the cuts fail on",
       [](Folder& f) { f.append_to_log("Z  1234"); },
       {K::kLineCutsFail},
       "problem (error 5): a line the search reads cannot be taken apart (line 5)"},
      {"a packet without its drive",
       [](Folder& f) { f.append_to_log(z_line("Z", "HARB.QWK", "1177")); },
       {K::kPacketCutAway},
       "(line 5: HARB.QWK, without the drive TELVIX skips)"},
      {"a packet in the speed field",
       [](Folder& f) {
         f.append_to_log(
             "Z  48213 HARB.REP bps 1605 cps   0 errors     0  1024 "
             "C:\\PKT\\OTHER.ZIP 1");
       },
       {K::kPacketCutAway},
       "(line 5: HARB.REP stands in a field TELVIX skips)"},
      {"an earlier call's line",
       [](Folder& f) {
         f.fs.add_file(path("DSZ.LOG"), crlf_lines({z_line("Z", "C:\\PKT\\HARB.REP", "1231")}) +
                                            *f.fs.contents(path("DSZ.LOG")));
       },
       {K::kPacketRepeated},
       "(HARB.REP on lines 1 and 4)"},
      {"a failed transfer after the recorded one",
       [](Folder& f) { f.append_to_log(z_line("E", "C:\\PKT\\HARB.QWK", "1235")); },
       {K::kNewerOtherLetter},
       "(line 5 (E) names HARB.QWK after line 4)"},
      {"a line whose LF is followed by a CR, which a call keeps in the line",
       [](Folder& f) {
         f.fs.add_file(path("DSZ.LOG"), "R note\n\rmore\r\n" + *f.fs.contents(path("DSZ.LOG")) +
                                            z_line("E", "C:\\PKT\\HARB.QWK", "1235") + "\r\n");
       },
       {K::kLogLineEnds, K::kNewerOtherLetter},
       "(line 6 (E) names HARB.QWK after line 5)"},
      {"a mailer log name the rule refuses",
       table(table_with(kNetworks, "", "1", "FD|.LOG")),
       {K::kBadName},
       "\"FD|.LOG\": problem (error 64): a name that TELVIX refuses (a file name that DOS "
       "refuses)"},
      {"a mailer log in a missing folder",
       table(table_with(kNetworks, "", "1", "C:\\NOWHERE\\FD.LOG")),
       {K::kFolderMissing},
       "/NOWHERE/FD.LOG: problem (error 76): a folder on its path is missing"},
      {"a mailer log name of nine characters",
       [](Folder& f) {
         f.fs.add_file(path("TELVIX.DAT"), table_with(kNetworks, "", "1", "MAILERLOGS"));
         f.fs.add_file(path("MAILERLO.GS"), example_file("FD.LOG"));
       },
       {K::kNinthCharacter},
       "MAILERLO.GS: problem: nine characters or more without a dot"},
      {"a stray copy with a trailing blank",
       [](Folder& f) { f.fs.add_file(path("LASTCALL.1 "), example_file("LASTCALL.1")); },
       {K::kStrayCopy},
       "LASTCALL.1: problem: a stray copy, named with blanks by an older TELVIX"},
      {"the suffix of another LASTCALL",
       table(table_with(kNetworks, "", "2")),
       {K::kMissingInUse},
       "(found: LASTCALL.1, OUTBOUND.HIS, FD.LOG)"},
      {"a mailer log of another name",
       table(table_with(kNetworks, "", "1", "MAILER.LOG")),
       {K::kMissingInUse},
       "MAILER.LOG: problem: missing, though the mailer is in use here"},
      {"a folder as the mailer log",
       [](Folder& f) {
         f.fs.remove_file(path("FD.LOG"));
         f.fs.add_folder(path("FD.LOG"));
       },
       {K::kNotRegular},
       "FD.LOG: problem (error 75): not a plain file"},
      {"LASTCALL unreadable",
       [](Folder& f) { f.fs.set_unreadable(path("LASTCALL.1"), true); },
       {K::kNotReadable},
       "LASTCALL.1: problem (error 75): this user may not read it"},
      {"OUTBOUND.HIS read-only",
       [](Folder& f) { f.fs.set_read_only(path("OUTBOUND.HIS"), true); },
       {K::kNotWritable},
       "OUTBOUND.HIS: problem (error 75): this user may not write it"},
      {"FD.LOG locked",
       [](Folder& f) { f.fs.set_locked(path("FD.LOG"), true); },
       {K::kLocked},
       "FD.LOG: problem (error 70): another program holds a lock on it now"},
      {"a short LASTCALL",
       [](Folder& f) {
         f.fs.add_file(path("LASTCALL.1"), example_file("LASTCALL.1").substr(0, 100));
       },
       {K::kLastCallShort},
       "(100 bytes)"},
      {"a history with stray bytes",
       [](Folder& f) { f.fs.add_file(path("OUTBOUND.HIS"), example_file("OUTBOUND.HIS") + "xyz"); },
       {K::kHistoryPartial},
       "(207 bytes; the next record goes to byte 204)"},
      {"a history past half a record",
       [](Folder& f) {
         f.fs.add_file(path("OUTBOUND.HIS"), example_file("OUTBOUND.HIS") + std::string(60, 'x'));
       },
       {K::kHistoryPartial},
       "the next record goes to byte 306"},
      {"bytes behind the mailer log's mark",
       [](Folder& f) {
         f.fs.add_file(path("FD.LOG"), example_file("FD.LOG") +
                                           "\x1A"
                                           "tail");
       },
       {K::kLogBytesBehindMark},
       "(4 bytes, after the mark at byte 167)"},
      {"a mark far before the mailer log's end",
       [](Folder& f) {
         f.fs.add_file(path("FD.LOG"), example_file("FD.LOG") + "\x1A" + std::string(200, 'x'));
       },
       {K::kLogMarkHidesEnd},
       "(mark at byte 167 of 368)"},
  };
  for (const Case& c : cases) {
    Folder folder;
    c.make(folder);
    const FolderCheck check = checked(folder, c.network);
    const std::string report = check_report(check);
    EXPECT_EQ(kinds_of(check), c.found) << c.mistake << ":\n" << report;
    EXPECT_NE(report.find(c.detail), std::string::npos) << c.mistake << ":\n" << report;
    if (c.found.count(K::kStrayCopy) > 0) {
      EXPECT_NE(report.find("(\"LASTCALL.1 \")"), std::string::npos) << report;
    }
    EXPECT_GT(problem_count(check.findings), 0u) << c.mistake;
    expect_findings_fit_two_rows(check);
  }
}

TEST(FolderCheckTest, EveryFindingIsOneLineWithWhatIsWrongAndWhatToDo) {
  for (int kind = 0; kind <= static_cast<int>(FindingKind::kLogMarkHidesEnd); ++kind) {
    const FindingText& text = finding_text(static_cast<FindingKind>(kind));
    const std::string line = finding_line(Finding{static_cast<FindingKind>(kind), "F", "", ""});
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    EXPECT_GT(std::string(text.what).size(), 6u) << kind;
    EXPECT_GT(std::string(text.remedy).size(), 5u) << kind;
  }
  EXPECT_EQ(finding_line(Finding{FindingKind::kLocked, "C:\\FD\\FD.LOG", "/srv/c/FD/FD.LOG", "x"}),
            "C:\\FD\\FD.LOG (/srv/c/FD/FD.LOG): problem (error 70): another program holds a "
            "lock on it now (x); run TELVIX once the mailer lets it go");
  // The error a rule of the call returned stands in place of the kind's own.
  EXPECT_EQ(finding_line(Finding{FindingKind::kCountFails, "TELVIX.DAT", "", "\"1D999\"", 6}),
            "TELVIX.DAT: problem (error 6): a count of networks on line 3 that a call refuses "
            "(\"1D999\"); write the number of networks, 1 to 5,461");
}

// A name that holds a tab or a terminal's escape is shown escaped, so that
// each finding stays one line and sends no control sequence; on a terminal
// the report is broken at blanks, redirected it is not.
TEST(FolderCheckTest, TheReportIsEscapedAndWrappedWhereAPersonReadsIt) {
  Folder folder;
  std::vector<std::string> networks = kNetworks;
  networks[0] = " \x1b[31mHARBOUR\tX";
  folder.fs.add_file(path("TELVIX.DAT"), table_with(networks, "", "1", "FD\x1b.LOG"));
  const FolderCheck check = checked(folder);
  EXPECT_EQ(kinds_of(check),
            (std::set<FindingKind>{FindingKind::kUnreachableName, FindingKind::kBadName}))
      << check_report(check);
  const std::string report = check_report(check);
  EXPECT_EQ(report,
            "TELVIX.DAT: problem: a network name that no command line reaches (row 1, \" "
            "\\x1b[31mHARBOUR\\tX\"); write it without leading blanks, and not empty\n"
            "\"FD\\x1b.LOG\": problem (error 64): a name that TELVIX refuses (a file name that "
            "DOS refuses); correct it in TELVIX.DAT or DSZLOG\n"
            "2 problems, no notes in 4 files\n");
  EXPECT_EQ(check_report(check, 80),
            "TELVIX.DAT: problem: a network name that no command line reaches (row 1, \"\n"
            "  \\x1b[31mHARBOUR\\tX\"); write it without leading blanks, and not empty\n"
            "\"FD\\x1b.LOG\": problem (error 64): a name that TELVIX refuses (a file name that\n"
            "  DOS refuses); correct it in TELVIX.DAT or DSZLOG\n"
            "2 problems, no notes in 4 files\n");
}

}  // namespace
}  // namespace telvix
