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
#include "common/run_error.h"
#include "mailerstats/records.h"
#include "run/run_sequence.h"
#include "testing/example_mailer.h"
#include "testing/fake_console_output.h"
#include "testing/fake_file_system.h"
#include "testing/fake_process.h"
#include "testing/local_time_values.h"
#include "testing/traced_file_system.h"
#include "testing/transfer_lines.h"

namespace telvix {
namespace {

std::string path(const std::string& name) { return "C:\\MAIL\\" + name; }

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
    add_example_folder(fs, path(""));
  }
  void append_to_log(const std::string& line) {
    fs.add_file(path("DSZ.LOG"), *fs.contents(path("DSZ.LOG")) + line + "\r\n");
  }

  FakeFileSystem fs;
  FakeEnvironment environment{{"DSZLOG=C:\\MAIL\\DSZ.LOG"}};
  FakeClock clock{local_microseconds_of(LocalTime{1995, 3, 14, 21, 4, 37})};
};

std::map<std::string, std::string> snapshot(const FakeFileSystem& fs) {
  std::map<std::string, std::string> files;
  for (const std::string& file : fs.file_paths()) files[file] = *fs.contents(file);
  return files;
}

// The check of the folder, which must leave every file as it was: below it,
// files are only opened for reading, read, measured and closed.
FolderCheck checked(Folder& folder, const std::optional<Text>& network = std::nullopt) {
  const std::map<std::string, std::string> before = snapshot(folder.fs);
  TracedFileSystem traced(folder.fs);
  FolderCheck check = check_folder(traced, folder.environment, folder.clock, network);
  EXPECT_EQ(snapshot(folder.fs), before) << "the check changed a file";
  EXPECT_EQ(folder.fs.open_handle_count(), 0u);
  EXPECT_EQ(first_change(traced), std::nullopt);
  return check;
}

std::set<FindingKind> kinds_of(const FolderCheck& check) {
  std::set<FindingKind> kinds;
  for (const Finding& finding : check.findings) kinds.insert(finding.kind);
  return kinds;
}

TEST(FolderCheckTest, TheExampleFolderTellsEachCall) {
  Folder folder;
  FolderCheck check = checked(folder);
  EXPECT_EQ(problem_count(check), 0u);
  EXPECT_EQ(check_report(check, 0),
            "HARBOUR D: would record HARB.QWK (48213 bytes, line 4)\n"
            "HARBOUR U: would record HARB.REP (1843 bytes, line 3)\n"
            "HARBOUR B: would record HARB.QWK (48213 bytes, line 4) and HARB.REP (1843 bytes, "
            "line 3)\n"
            "FIDOQWK D: would record HUB42.QWK (39424 bytes, line 1)\n"
            "FIDOQWK U: would find no stats\n"
            "  the transfer log DSZ.LOG names no HUB42.REP in the file name of a Z line; "
            "HUB42.QWK is on line 1, so D would record it\n"
            "FIDOQWK B: would find no stats\n"
            "no problems, no notes: 6 calls of 2 networks, 4 would record and 2 would find no "
            "stats\n");

  check = checked(folder, Text("harbour"));
  EXPECT_EQ(problem_count(check), 0u);
  EXPECT_EQ(check_report(check, 0),
            "HARBOUR D: would record HARB.QWK (48213 bytes, line 4)\n"
            "HARBOUR U: would record HARB.REP (1843 bytes, line 3)\n"
            "HARBOUR B: would record HARB.QWK (48213 bytes, line 4) and HARB.REP (1843 bytes, "
            "line 3)\n"
            "no problems, no notes: 3 calls of 1 network, 3 would record\n");

  // A Direction without stats is no problem by itself; without stats in
  // every Direction, the network named is one.
  check = checked(folder, Text("FIDOQWK"));
  EXPECT_EQ(problem_count(check), 0u) << check_report(check, 0);
  folder.fs.add_file(path("DSZ.LOG"), log_line({'Z', "C:\\PKT\\OTHER.QWK", "48213", "1605", "1"}));
  check = checked(folder, Text("FIDOQWK"));
  EXPECT_EQ(problem_count(check), 1u) << check_report(check, 0);
}

// The last words of a real call's screen, as the check quotes them: its
// redirected screen without line ends.
std::string screen_end(const std::string& console, const std::string& words) {
  std::string flat;
  for (const char c : console) {
    if (c != '\r' && c != '\n') flat += c;
  }
  return flat.size() >= words.size() ? flat.substr(flat.size() - words.size()) : flat;
}

// A folder with one mistake, for the check's calls against the real ones.
struct Mistake {
  const char* what;
  std::function<void(Folder&)> make;
  Text network = "HARBOUR";
};

// A folder whose TELVIX.DAT holds `bytes`.
std::function<void(Folder&)> table(std::string bytes) {
  return [bytes](Folder& f) { f.fs.add_file(path("TELVIX.DAT"), bytes); };
}

std::vector<Mistake> mistakes() {
  std::vector<std::string> leading_blank = kNetworks;
  leading_blank[0] = " HARBOUR";
  std::vector<std::string> long_name = kNetworks;
  long_name[0] = "HARBOURMASTERS OF THE NORTH SEA LTD";
  std::vector<std::string> long_via = kNetworks;
  long_via[1] = std::string(300, 'V');
  std::vector<std::string> flawed_id = kNetworks;
  flawed_id[2] = "harb ";
  std::string history_at_limit(3342234, '\0');
  const std::string full_total = last_call_with_received_total(2147480256);
  return {
      {"nothing wrong", [](Folder&) {}},
      {"TELVIX.DAT missing", [](Folder& f) { f.fs.remove_file(path("TELVIX.DAT")); }},
      {"TELVIX.DAT unreadable", [](Folder& f) { f.fs.set_unreadable(path("TELVIX.DAT"), true); }},
      {"LF line ends", table("1\nFD.LOG\n2\nHARBOUR\nRelayNode\nharb\n")},
      {"two lines", table("1\r\nFD.LOG\r\n")},
      {"a line too long for a call",
       table(table_with({"HARBOUR", std::string(32767, 'V'), "harb"}))},
      {"a count of none", table(table_with(kNetworks, "none"))},
      {"a count past 16 bits", table(table_with(kNetworks, "40000"))},
      {"a negative count", table(table_with(kNetworks, "-1"))},
      {"a count with a bad type letter", table(table_with(kNetworks, "1.5%"))},
      {"a count below the rows", table(table_with(kNetworks, "1"))},
      {"a count beyond the rows", table(table_with(kNetworks, "3"))},
      {"a leading blank", table(table_with(leading_blank))},
      {"a long network name", table(table_with(long_name)), "HARBOURMASTERS OF THE NORTH SEA LTD"},
      {"a via name too long to store", table(table_with(long_via))},
      {"a packet id ending in a blank", table(table_with(flawed_id))},
      {"no such network", [](Folder&) {}, "HAVEN"},
      {"DSZLOG unset", [](Folder& f) { f.environment = FakeEnvironment(); }},
      {"DSZLOG empty", [](Folder& f) { f.environment = FakeEnvironment({"DSZLOG="}); }},
      {"the log missing", [](Folder& f) { f.fs.remove_file(path("DSZ.LOG")); }},
      {"the log unreadable", [](Folder& f) { f.fs.set_unreadable(path("DSZ.LOG"), true); }},
      {"the log empty", [](Folder& f) { f.fs.add_file(path("DSZ.LOG"), ""); }},
      {"the log a 1Ah mark first", [](Folder& f) { f.fs.add_file(path("DSZ.LOG"), "\x1AZ  1"); }},
      {"the log of LF line ends",
       [](Folder& f) {
         f.fs.add_file(path("DSZ.LOG"),
                       transfer_line({'Z', "C:\\PKT\\HARB.QWK", "48213", "1605", "1"}) + "\n" +
                           transfer_line({'Z', "C:\\PKT\\HARB.REP", "48213", "1605", "2"}) + "\n");
       }},
      {"a log of 16,384 lines",
       [](Folder& f) {
         f.fs.add_file(path("DSZ.LOG"),
                       *f.fs.contents(path("DSZ.LOG")) +
                           repeated(16380, "R  1 1 bps 1 cps   0 errors     0  1024 C:\\X 1\r\n"));
       }},
      {"a last log line of 40,000 bytes",
       [](Folder& f) { f.append_to_log(std::string(40000, 'x')); }},
      {"a newest line a call cannot take apart", [](Folder& f) { f.append_to_log("Z  1234"); }},
      {"a log that names none of the packets",
       [](Folder& f) {
         f.fs.add_file(path("DSZ.LOG"),
                       log_line({'Z', "C:\\PKT\\OTHER.QWK", "48213", "1605", "1"}));
       }},
      {"a packet without its drive",
       [](Folder& f) {
         f.append_to_log(transfer_line({'Z', "HARB.QWK", "48213", "1605", "1177"}));
       }},
      {"an earlier call's line",
       [](Folder& f) {
         f.fs.add_file(path("DSZ.LOG"),
                       log_line({'Z', "C:\\PKT\\HARB.REP", "48213", "1605", "1231"}) +
                           *f.fs.contents(path("DSZ.LOG")));
       }},
      {"a failed transfer after the recorded one",
       [](Folder& f) {
         f.append_to_log(transfer_line({'E', "C:\\PKT\\HARB.QWK", "48213", "1605", "1235"}));
       }},
      {"a mailer log name the rule refuses", table(table_with(kNetworks, "", "1", "FD|.LOG"))},
      {"a mailer log in a missing folder",
       table(table_with(kNetworks, "", "1", "C:\\NOWHERE\\FD.LOG"))},
      {"a mailer log that is a device", table(table_with(kNetworks, "", "1", "CON"))},
      {"a suffix that reaches another folder", table(table_with(kNetworks, "", "\\X\\Y"))},
      {"a folder as the mailer log",
       [](Folder& f) {
         f.fs.remove_file(path("FD.LOG"));
         f.fs.add_folder(path("FD.LOG"));
       }},
      {"LASTCALL unreadable", [](Folder& f) { f.fs.set_unreadable(path("LASTCALL.1"), true); }},
      {"LASTCALL read-only", [](Folder& f) { f.fs.set_read_only(path("LASTCALL.1"), true); }},
      {"OUTBOUND.HIS read-only", [](Folder& f) { f.fs.set_read_only(path("OUTBOUND.HIS"), true); }},
      {"FD.LOG read-only", [](Folder& f) { f.fs.set_read_only(path("FD.LOG"), true); }},
      {"LASTCALL locked", [](Folder& f) { f.fs.set_locked(path("LASTCALL.1"), true); }},
      {"FD.LOG locked", [](Folder& f) { f.fs.set_locked(path("FD.LOG"), true); }},
      {"a folder this user may not write into, without its mailer log",
       [](Folder& f) {
         f.fs.remove_file(path("FD.LOG"));
         f.fs.set_folder_writable("C:\\MAIL", false);
       }},
      {"a short LASTCALL",
       [](Folder& f) {
         f.fs.add_file(path("LASTCALL.1"), example_file("LASTCALL.1").substr(0, 100));
       }},
      {"a received total about to pass 32 bits",
       [full_total](Folder& f) { f.fs.add_file(path("LASTCALL.1"), full_total); }},
      {"an OUTBOUND.HIS of 3,342,234 bytes",
       [history_at_limit](Folder& f) { f.fs.add_file(path("OUTBOUND.HIS"), history_at_limit); }},
      {"a history with stray bytes",
       [](Folder& f) {
         f.fs.add_file(path("OUTBOUND.HIS"), example_file("OUTBOUND.HIS") + "xyz");
       }},
      {"bytes behind the mailer log's mark",
       [](Folder& f) { f.fs.add_file(path("FD.LOG"), example_file("FD.LOG") + "\x1A" + "tail"); }},
      {"first calls",
       [](Folder& f) {
         for (const char* name : kExampleMailerFiles) f.fs.remove_file(path(name));
       }},
  };
}

// What the check foretells of each call is what the call does: its status,
// the words its screen ends with, the failure and its section, and the cause
// it tells; and what the check says it would record is what it records.
TEST(FolderCheckTest, TheCheckForetellsEachCall) {
  for (const Mistake& mistake : mistakes()) {
    SCOPED_TRACE(mistake.what);
    Folder folder;
    mistake.make(folder);
    const FolderCheck check = checked(folder, mistake.network);
    const std::string report = check_report(check, 0);
    SCOPED_TRACE(report);
    for (std::size_t i = 0; i < 3; ++i) {
      const char direction = "DUB"[i];
      SCOPED_TRACE(std::string(1, direction));
      const CheckedCall& foretold =
          check.networks.empty() ? *check.loading_stop : check.networks.at(0).calls.at(i);

      FakeFileSystem real_fs = folder.fs;
      FakeConsoleOutput output;
      Remarks remarks;
      FakeClock clock = folder.clock;
      Host host{output,  real_fs, folder.environment, clock, mistake.network + " " + direction,
                &remarks};
      CallReport real;
      FolderLoading loading;
      const int status = run_call(host, loading, {}, nullptr, &real);

      EXPECT_EQ(foretold.report.status, status);
      ASSERT_EQ(foretold.report.failure.has_value(), real.failure.has_value());
      if (real.failure) {
        EXPECT_EQ(foretold.report.failure->number, real.failure->number);
        EXPECT_EQ(foretold.report.section, real.section);
      }
      if (status != kExitDone) {
        EXPECT_EQ(screen_end(output.bytes(), foretold.screen_words), foretold.screen_words)
            << output.bytes();
        ASSERT_FALSE(remarks.causes().empty());
        ASSERT_FALSE(foretold.causes.empty());
        EXPECT_EQ(foretold.causes.front(), remarks.causes().front());
      } else {
        // The bytes the check says it records are those the call added to the log.
        ASSERT_TRUE(foretold.report.captures.has_value());
        const std::string log = *real_fs.contents(path("FD.LOG"));
        if (foretold.report.recorded.received) {
          EXPECT_NE(log.find(" : " + foretold.report.captures->received.bytes + " bytes"),
                    std::string::npos);
        }
        if (foretold.report.recorded.sent) {
          EXPECT_NE(log.find(" : " + foretold.report.captures->sent.bytes + " bytes"),
                    std::string::npos);
        }
      }
      // The notes of the call are the check's.
      EXPECT_EQ(foretold.notes, remarks.notes());
    }
    // A call that would fail is a problem, and so is a network whose calls
    // find no stats in every Direction.
    if (!check.networks.empty()) {
      std::size_t failing = 0, no_stats = 0;
      for (const CheckedCall& call : check.networks[0].calls) {
        if (call.report.status == kExitNoStats) ++no_stats;
        if (call.report.status != kExitDone && call.report.status != kExitNoStats) ++failing;
      }
      EXPECT_GE(problem_count(check), failing + (no_stats == 3 ? 1 : 0));
    } else {
      EXPECT_GE(problem_count(check), 1u);
    }
  }
}

// Folders where the check once said "no problems" and
// the call failed: each is now a call the check shows stopping.
TEST(FolderCheckTest, ACallThatWouldFailIsAProblem) {
  const std::map<std::string, std::string> expected = {
      {"an OUTBOUND.HIS of 3,342,234 bytes", "Other ERROR % 6  at  200 "},
      {"a log of 16,384 lines", "Other ERROR % 9  at  0 "},
      {"a last log line of 40,000 bytes", "Other ERROR % 5  at  0 "},
      {"a received total about to pass 32 bits", "Other ERROR % 6  at  100 "},
      {"a folder this user may not write into, without its mailer log",
       "Other ERROR % 75  at  300 "},
      {"LASTCALL read-only", "Other ERROR % 75  at  100 "},
      {"a mailer log that is a device", "Other ERROR % 68  at  300 "},
  };
  for (const Mistake& mistake : mistakes()) {
    const auto found = expected.find(mistake.what);
    if (found == expected.end()) continue;
    SCOPED_TRACE(mistake.what);
    Folder folder;
    mistake.make(folder);
    const FolderCheck check = checked(folder);
    const std::string report = check_report(check, 0);
    EXPECT_GT(problem_count(check), 0u) << report;
    EXPECT_NE(report.find("would stop with \"" + found->second + "\""), std::string::npos)
        << report;
  }
}

// The advice: what the check tells that no call computes.
TEST(FolderCheckTest, TheAdviceBesideTheCalls) {
  struct Case {
    const char* mistake;
    std::function<void(Folder&)> make;
    std::set<FindingKind> found;
    const char* detail;  // stands in the report
    std::optional<Text> network = std::nullopt;
  };
  using K = FindingKind;
  // A log in which no packet of the table is named: no call gets as far as
  // the mailer files.
  const auto no_calls_reach = [](Folder& f) {
    f.fs.add_file(path("DSZ.LOG"), log_line({'Z', "C:\\PKT\\OTHER.QWK", "48213", "1605", "1"}));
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
  std::vector<std::string> flawed = kNetworks;
  flawed[2] = "harb ";

  const Case cases[] = {
      {"a count below the rows",
       table(table_with(kNetworks, "1")),
       {K::kCountBelowRows},
       "(1 for 2 networks)"},
      {"two networks of one name",
       table(table_with(same_name)),
       {K::kSameName},
       "(rows 1 and 2, \"HARBOUR\")"},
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
       "(row 1: 43 characters; LASTCALL drops \"SEA\", OUTBOUND.HIS \"H SEA\")"},
      {"an empty packet id",
       table(table_with(empty_id)),
       {K::kEmptyPacketId},
       "row 2, \"FIDOQWK\""},
      {"a packet id inside another",
       table(table_with(inside)),
       {K::kPacketIdInside},
       "(row 1's HARB.QWK is in row 3's XHARB.QWK)"},
      {"a packet id ending in a blank, which no call finds",
       table(table_with(flawed)),
       {K::kNameFlaw},
       "(line 6, the packet id \"harb \")"},
      {"the log of LF line ends",
       [](Folder& f) {
         f.fs.add_file(path("DSZ.LOG"),
                       transfer_line({'Z', "C:\\PKT\\HARB.QWK", "48213", "1605", "1"}) + "\n" +
                           transfer_line({'Z', "C:\\PKT\\HARB.REP", "48213", "1605", "2"}) + "\n");
       },
       {K::kLogLineEnds},
       "first at line 1"},
      {"a mailer log name of nine characters, found",
       [](Folder& f) {
         f.fs.add_file(path("TELVIX.DAT"), table_with(kNetworks, "", "1", "LOGFOLDER\\FD.LOG"));
         f.fs.add_folder(path("LOGFOLDE.R"));
         f.fs.add_file(path("LOGFOLDE.R\\FD.LOG"), example_file("FD.LOG"));
       },
       {K::kNinthCharacter},
       "LOGFOLDE.R/FD.LOG: note: nine characters or more without a dot"},
      {"a stray copy with a trailing blank",
       [](Folder& f) { f.fs.add_file(path("LASTCALL.1 "), example_file("LASTCALL.1")); },
       {K::kStrayCopy},
       "LASTCALL.1: problem: a stray copy, named with blanks by an older TELVIX (\"LASTCALL.1 \")"},
      {"the suffix of another LASTCALL",
       table(table_with(kNetworks, "", "2")),
       {K::kMissingInUse},
       "LASTCALL.2: problem: missing, though the mailer is in use here (found: LASTCALL.1, "
       "OUTBOUND.HIS, FD.LOG)"},
      {"OUTBOUND.HIS read-only, and no call gets there",
       [&](Folder& f) {
         no_calls_reach(f);
         f.fs.set_read_only(path("OUTBOUND.HIS"), true);
       },
       {K::kNotWritable},
       "OUTBOUND.HIS: problem (error 75): this user may not write it"},
      {"FD.LOG locked, and no call gets there",
       [&](Folder& f) {
         no_calls_reach(f);
         f.fs.set_locked(path("FD.LOG"), true);
       },
       {K::kLocked},
       "FD.LOG: problem (error 70): another program holds a lock on it now"},
      {"a short LASTCALL, and no call gets there",
       [&](Folder& f) {
         no_calls_reach(f);
         f.fs.add_file(path("LASTCALL.1"), example_file("LASTCALL.1").substr(0, 100));
       },
       {K::kLastCallShort},
       "(100 bytes)"},
      {"a history with stray bytes, and no call gets there",
       [&](Folder& f) {
         no_calls_reach(f);
         f.fs.add_file(path("OUTBOUND.HIS"), example_file("OUTBOUND.HIS") + "xyz");
       },
       {K::kHistoryPartial},
       "(207 bytes; the next record goes to byte 204)"},
      {"bytes behind the mailer log's mark, and no call gets there",
       [&](Folder& f) {
         no_calls_reach(f);
         f.fs.add_file(path("FD.LOG"), example_file("FD.LOG") + "\x1A" + "tail");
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
    SCOPED_TRACE(c.mistake);
    Folder folder;
    c.make(folder);
    const FolderCheck check = checked(folder, c.network);
    const std::string report = check_report(check, 0);
    EXPECT_EQ(kinds_of(check), c.found) << report;
    EXPECT_NE(report.find(c.detail), std::string::npos) << report;
    // With the example folder's names, each fits two rows of 80 columns.
    for (const Finding& finding : check.findings) {
      const std::string rows = message_rows("", MessageLine{finding_line(finding), ""}, 80);
      EXPECT_LE(std::count(rows.begin(), rows.end(), '\n'), 2) << rows;
    }
  }
}

// What a call meets at a mailer file is told once, by the calls that get
// there: a short LASTCALL is their note, not advice beside it.
TEST(FolderCheckTest, WhatTheCallsTellIsNotAdvisedAgain) {
  Folder folder;
  folder.fs.add_file(path("LASTCALL.1"), example_file("LASTCALL.1").substr(0, 100));
  const FolderCheck check = checked(folder);
  const std::string report = check_report(check, 0);
  EXPECT_TRUE(check.findings.empty()) << report;
  std::size_t notes = 0;
  for (std::size_t at = report.find("  note: "); at != std::string::npos;
       at = report.find("  note: ", at + 1)) {
    ++notes;
  }
  EXPECT_EQ(notes, 1u) << "the note told once for all the calls that met it:\n" << report;
  EXPECT_NE(report.find("no problems, 1 note"), std::string::npos) << report;

  // A name with a control character in a row whose calls are shown: they
  // note it themselves.
  Folder tabbed;
  std::vector<std::string> rows = kNetworks;
  rows[4] = "Hub\t42";
  tabbed.fs.add_file(path("TELVIX.DAT"), table_with(rows));
  const FolderCheck told = checked(tabbed);
  const std::string told_report = check_report(told, 0);
  EXPECT_TRUE(told.findings.empty()) << told_report;
  EXPECT_NE(told_report.find("  note: line 8 of TELVIX.DAT, the via name \"Hub\\t42\""),
            std::string::npos)
      << told_report;
}

// Networks the transfer log does not name are counted on one line, with how
// their calls end; TELVIX.DAT and the log are read once for all the calls.
TEST(FolderCheckTest, NetworksTheLogDoesNotNameAreCounted) {
  Folder folder;
  std::vector<std::string> rows = kNetworks;
  for (int i = 0; i < 40; ++i) {
    for (const std::string& line :
         {"NET" + std::to_string(i), std::string("VIA"), "P" + std::to_string(i)}) {
      rows.push_back(line);
    }
  }
  folder.fs.add_file(path("TELVIX.DAT"), table_with(rows));
  TracedFileSystem traced(folder.fs);
  const FolderCheck check = check_folder(traced, folder.environment, folder.clock, std::nullopt);
  const std::string report = check_report(check, 0);
  EXPECT_EQ(check.networks.size(), 2u) << report;
  EXPECT_EQ(check.unnamed.size(), 40u) << report;
  EXPECT_NE(report.find("NET0, NET1, NET2 and 37 more, whose packets the transfer log does not "
                        "name: each call would find no stats\n"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find(": 126 calls of 42 networks, 4 would record and 122 would find no stats\n"),
            std::string::npos)
      << report;
  // 126 calls, and the transfer log's bytes read once.
  std::size_t log_bytes_read = 0;
  for (const TracedFileSystem::Call& call : traced.calls()) {
    if (call.kind == TracedFileSystem::Kind::kRead && call.key == path("DSZ.LOG")) {
      log_bytes_read += call.transferred;
    }
  }
  EXPECT_EQ(log_bytes_read, example_file("DSZ.LOG").size());
}

TEST(FolderCheckTest, EveryAdviceIsOneLineWithWhatIsWrongAndWhatToDo) {
  for (int kind = 0; kind <= static_cast<int>(FindingKind::kLogMarkHidesEnd); ++kind) {
    const FindingText& text = finding_text(static_cast<FindingKind>(kind));
    const std::string line = finding_line(Finding{static_cast<FindingKind>(kind), "F", "", ""});
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    EXPECT_GT(std::string(text.what).size(), 10u) << kind;
    EXPECT_GT(std::string(text.remedy).size(), 5u) << kind;
  }
}

}  // namespace
}  // namespace telvix
