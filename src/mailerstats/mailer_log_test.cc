#include "mailerstats/mailer_log.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "common/encoding.h"
#include "testing/fake_file_system.h"
#include "testing/fake_process.h"
#include "testing/test_support.h"

namespace telvix {
namespace {

constexpr std::int64_t kExampleTime = 795215077000000;  // 03-14-1995 21:04:37

constexpr char kCallLine[] = "Q 21:04:37  HARBOUR via RELAYNODE\r\n";
constexpr char kSentLine[] = "Qu          Sent ... HARB.REP : 1843 bytes, 1229 cps\r\n";
constexpr char kReceivedLine[] = "Qd          Received HARB.QWK : 48213 bytes, 1605 cps\r\n";

class MailerLogTest : public ::testing::Test {
 protected:
  MailerLogTest() {
    // The names as the last-call update left them in its record.
    last_call.bytes = Text(last_call_layout::kRecordLength, '\x55');
    store_counted(last_call.bytes, last_call_layout::kNetworkName,
                  last_call_layout::kNetworkNameCapacity, "HARBOUR");
    store_counted(last_call.bytes, last_call_layout::kViaName, last_call_layout::kViaNameCapacity,
                  "RELAYNODE");
    captures.received = PacketCapture{5, "48213", "1605 cps"};
    captures.sent = PacketCapture{5, "1843", "1229 cps"};
  }

  void append(Direction direction) {
    append_log_entries(channel, clock, "MAILER.LOG", last_call, network, direction, captures);
  }

  Text log() const { return files.contents(kPath).value_or("<no file>"); }

  static constexpr char kPath[] = "C:\\MAILER.LOG";
  FakeFileSystem files;
  FileChannel channel{files};
  FakeClock clock{kExampleTime};
  LastCallRecord last_call;
  FoundNetwork network{"RELAYNODE", "HARB"};
  PacketCaptures captures;
};

TEST_F(MailerLogTest, EachDirectionWritesItsLines) {
  struct Case {
    Direction direction;
    Text lines;
  };
  const Case cases[] = {
      {Direction::kBoth, Text(kCallLine) + kSentLine + kReceivedLine},
      {Direction::kDown, Text(kCallLine) + kReceivedLine},
      {Direction::kUp, Text(kCallLine) + kSentLine},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<char>(c.direction));
    files.remove_file(kPath);
    append(c.direction);
    EXPECT_BYTES_EQ(c.lines, log());
    EXPECT_EQ(files.open_handle_count(), 0U);
  }
}

TEST_F(MailerLogTest, EarlierLinesOfTheLogStay) {
  const Text earlier = "+ 14 Mar 21:00:02 FD  Begin\r\n  14 Mar 21:03:10 FD  Session end\r\n";
  files.add_file(kPath, earlier);
  append(Direction::kBoth);
  EXPECT_BYTES_EQ(earlier + kCallLine + kSentLine + kReceivedLine, log());
}

TEST_F(MailerLogTest, NamesComeFromTheLastCallRecordAndThePacketIdIsUpperCased) {
  store_counted(last_call.bytes, last_call_layout::kNetworkName,
                last_call_layout::kNetworkNameCapacity, "ABCDEFGHIJKLMNOPQRSTUVWXYZ123456789");
  network.via_name = "OTHER";  // the line shows the via name the record holds
  network.packet_id = "harb";
  clock.set(kExampleTime + 1500000);  // rounds to 21:04:39
  append(Direction::kBoth);
  EXPECT_BYTES_EQ(
      "Q 21:04:39  ABCDEFGHIJKLMNOPQRSTUVWXYZ1234 via RELAYNODE\r\n"
      "Qu          Sent ... HARB.REP : 1843 bytes, 1229 cps\r\n"
      "Qd          Received HARB.QWK : 48213 bytes, 1605 cps\r\n",
      log());
}

}  // namespace
}  // namespace telvix
