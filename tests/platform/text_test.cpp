/*
 * Checks how the program's byte strings are joined, ordered, built into the run-time error box and
 * turned into shown QStrings. The inputs include empty parts, embedded NULs, non-ASCII bytes, GBK
 * names and bytes that are neither UTF-8 nor GBK.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

#include "platform/fatal_error.h"
#include "platform/files/native_path.h"
#include "platform/toolkit/internal/display_text.h"

TEST(JoinText, JoinsPartsInOrderAndCountsEmptyPartsAsNothing) {
  EXPECT_EQ(JoinText({"D:", "\\", "歌.mp3"}), "D:\\歌.mp3");
  EXPECT_EQ(JoinText({"", "\\*.mp3"}), "\\*.mp3");
  EXPECT_EQ(JoinText({"", ""}), "");
  std::string with_nul("a\0b", 3);
  // The NUL inside the first part counts as a byte, so the parts are joined by their lengths: 3
  // bytes plus 1 give 4.
  EXPECT_EQ(JoinText({with_nul, "c"}).size(), 4u);
}

TEST(CompareText, OrdersBytesAsUnsigned) {
  struct Case {
    std::string a, b;
    int expected;
  } cases[] = {
      {"", "", 0},        {"a", "", 1},         {"", "a", -1},
      {"abc", "abd", -1}, {"\xC2\xB7", "a", 1}, {"目录", "目录", 0},
  };
  // A leading byte of 0xC2 sorts after 'a' (0x61) only when bytes compare as unsigned; as a signed
  // char it would be negative and come first.
  for (const auto& c : cases) EXPECT_EQ(CompareText(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

TEST(FatalErrorText, BuildsTheRunTimeErrorBoxText) {
  struct Case {
    std::string message;
    int code;
    std::string expected;
  } cases[] = {
      {"", 0, "运行时出错!\r\n\r\n"},
      {"载入启动窗口失败", 0, "运行时出错!\r\n\r\n错误信息：载入启动窗口失败\r\n"},
      {"", -7, "运行时出错!\r\n\r\n错误代码：-7\r\n\r\n"},
      {"x", 42, "运行时出错!\r\n\r\n错误代码：42\r\n\r\n错误信息：x\r\n"},
  };
  // Per the cases, the code line and the blank line after it appear whenever the code is nonzero,
  // negative codes included. The message line appears only for a non-empty message.
  for (const auto& c : cases) EXPECT_EQ(FatalErrorText(c.message, c.code), c.expected);
}

TEST(DisplayText, ShowsUtf8AsIsGbkDecodedAndBrokenBytesReplaced) {
  EXPECT_EQ(DisplayText("歌曲.mp3"), QStringLiteral("歌曲.mp3"));
  // "歌曲" in GBK, as names from Windows archives often are.
  EXPECT_EQ(DisplayText("\xB8\xE8\xC7\xFA.mp3"), QStringLiteral("歌曲.mp3"));
  QString broken = DisplayText(
      "a\xFF\xFE"
      "b");
  EXPECT_TRUE(broken.startsWith('a'));
  EXPECT_TRUE(broken.endsWith('b'));
  EXPECT_TRUE(broken.contains(QChar::ReplacementCharacter));
  // Names with a backslash byte, as the file search hands them to the program: 淺乗 in GBK hold one
  // as their second bytes.
  EXPECT_EQ(DisplayText(ProgramText("a\\b.mp3")), QStringLiteral("a\\b.mp3"));
  // ProgramText must leave each 0x5C trail byte in place, so the four bytes still decode as the
  // two GBK characters.
  EXPECT_EQ(DisplayText(ProgramText("\x9C\x5C\x81\x5C.mp3")), QStringLiteral("淺乗.mp3"));
}
