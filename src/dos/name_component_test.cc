/*
 * Runs tables of names through the three steps of the DOS form: the whole normalisation, the
 * removal of padding by itself, and the device test. The tables pair names that differ in one
 * blank, dot or character, so that a change in the order of trimming, counting and cutting shows
 * up as a failed row.
 */
#include "dos/name_component.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace telvix {
namespace {

TEST(NameComponentTest, GivesTheFormOfOneComponent) {
  struct ComponentCase {
    const char* component;
    const char* form;  // nullptr: refused
  };
  // "transfer_logs" fills the base with TRANSFER; the underscore is the ninth character and starts
  // the extension, L and O complete it, and the last two letters are dropped. "longfilename.txt"
  // is refused because its ninth character has already started the extension when the dot comes.
  const ComponentCase cases[] = {
      {"dsz.log", "DSZ.LOG"},
      {"lastcall1", "LASTCALL.1"},
      {"Mixed.Txt", "MIXED.TXT"},
      {"transfer_logs", "TRANSFER._LO"},
      {"README", "README"},
      {"x.", "X"},
      {"archive.tar.gz", nullptr},
      {"longfilename.txt", nullptr},
      {".hidden", nullptr},
      {".", nullptr},
      {"..", nullptr},
      {"", nullptr},
      {"a+b", nullptr},
      {"a b", "A B"},
      {"a\\b", nullptr},
      {"a/b", nullptr},
      // Blanks that DOS pads the base and the extension with are no part of
      // the name, and go before the ninth character is counted.
      {"LASTCALL.1 ", "LASTCALL.1"},
      {"LASTCALL .1", "LASTCALL.1"},
      {"lastcall   .1  ", "LASTCALL.1"},
      {"FD .LOG", "FD.LOG"},
      {"LASTCALL1 ", "LASTCALL.1"},
      {"ABCDEFGH ", "ABCDEFGH"},
      {"FOO. ", "FOO"},
      {"FOO.AB  C", "FOO.AB"},       // the extension cut to "AB "
      {"ABCDEFG  X", "ABCDEFG. X"},  // the base cut to "ABCDEFG "
      {" A", " A"},                  // leading and inner blanks are kept
      {"A B.C D", "A B.C D"},
      {"LASTCALL 1", "LASTCALL. 1"},
      {"ABCDEFGHI .X", nullptr},  // nine characters before the dot
      {" .LOG", nullptr},
      {"   ", nullptr},
      {" ", nullptr},
      {". ", nullptr},
  };
  for (const ComponentCase& c : cases) {
    const std::optional<std::string> got = normalise_component(c.component);
    if (c.form == nullptr) {
      EXPECT_FALSE(got.has_value()) << c.component << " -> " << got.value_or("");
    } else {
      // A refusal turns into lower-case text that no expected form equals, so it fails the row
      // instead of reading an empty optional.
      EXPECT_EQ(got.value_or("(refused)"), c.form) << c.component;
    }
  }
}

TEST(NameComponentTest, TakesOffOnlyThePaddingBlanks) {
  struct PaddingCase {
    const char* component;
    const char* stripped;
  };
  // Case and length stay as given here, a tab is no blank, and only the first dot divides the
  // fields: in "A . B .C" the blank before the second dot stays.
  const PaddingCase cases[] = {
      {"LASTCALL.1 ", "LASTCALL.1"},
      {"FD .LOG", "FD.LOG"},
      {"fd  .log  ", "fd.log"},
      {"DSZ.LOG", "DSZ.LOG"},
      {" A .B", " A.B"},
      {"A B", "A B"},
      {"   ", ""},
      {" .LOG", ".LOG"},
      {"A . B .C", "A. B .C"},
      {"", ""},
      {"A\t", "A\t"},
  };
  for (const PaddingCase& c : cases) {
    EXPECT_EQ(without_padding_blanks(c.component), c.stripped) << "\"" << c.component << "\"";
  }
}

TEST(NameComponentTest, KnowsTheDeviceNames) {
  for (const char* device : {"NUL", "CON", "PRN", "AUX", "CLOCK$", "COM1", "COM2", "COM3", "COM4",
                             "LPT1", "LPT2", "LPT3"}) {
    EXPECT_TRUE(names_device(device)) << device;
  }
  // Near misses: numbers just outside the ranges, names one character short or long, and "con",
  // which has not been folded.
  for (const char* other : {"", "CO", "CONX", "COM5", "COM0", "LPT4", "CLOCK", "NULL", "con"}) {
    EXPECT_FALSE(names_device(other)) << other;
  }
}

}  // namespace
}  // namespace telvix
