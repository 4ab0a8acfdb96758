#include "dos/letter_case.h"

#include <gtest/gtest.h>

#include <string>

namespace telvix {
namespace {

// Every code, one by one and as one text: only a..z (97..122) change, each to
// its capital; digits, punctuation and 128..255 stay as they are.
TEST(LetterCaseTest, UpperCaseChangesOnlyLettersAToZ) {
  EXPECT_EQ(upper_case("hub42.qwk"), "HUB42.QWK");
  EXPECT_EQ(upper_case("azAZ09 _.~{}\x80\xE4\xFF"), "AZAZ09 _.~{}\x80\xE4\xFF");
  std::string every_code;
  std::string expected;
  for (int code = 0; code < 256; ++code) {
    const char c = static_cast<char>(code);
    const bool lower = code >= 'a' && code <= 'z';
    const char capital = static_cast<char>(lower ? code - 32 : code);
    EXPECT_EQ(upper_case_letter(c), capital) << "code " << code;
    every_code += c;
    expected += capital;
  }
  EXPECT_EQ(upper_case(every_code), expected);
}

}  // namespace
}  // namespace telvix
