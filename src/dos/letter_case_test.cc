/*
 * Checks the fold at its edges: the characters just outside a to z, and bytes above 0x7F.
 */
#include "dos/letter_case.h"

#include <gtest/gtest.h>

namespace telvix {
namespace {

TEST(LetterCaseTest, FoldsOnlyLettersAToZ) {
  EXPECT_EQ(fold_letters("azAZ09 _.~{}\x80\xE4\xFF"), "AZAZ09 _.~{}\x80\xE4\xFF");
  EXPECT_EQ(fold_letter('`'), '`');
  EXPECT_EQ(fold_letter('{'), '{');
}

}  // namespace
}  // namespace telvix
