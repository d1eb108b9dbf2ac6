// Names on disk become program texts and back: every name, whatever bytes it holds, leads back
// to itself, and only the backslashes the program joins with separate.
#include "platform/files/native_path.h"

#include <gtest/gtest.h>

#include <random>

namespace {

void ExpectLeadsBack(const std::string& name) {
  Text text = ProgramText(name);
  EXPECT_EQ(text.find('\\'), std::string::npos) << name;
  EXPECT_EQ(NameBytes(text), name);
  EXPECT_EQ(NativePath(JoinText({"/歌\\", text, "\\", text})), "/歌/" + name + "/" + name);
}

}  // namespace

TEST(ProgramText, EveryNameLeadsBackToItsOwnBytes) {
  const std::string cases[] = {
      "plain.mp3",
      "a\\b.mp3",
      "\\\\lead and trail\\",
      "\x9C\x5C\x81\x5C.mp3",              // 淺乗 in GBK: second bytes 0x5C
      "\xEF\x81\x9C.mp3",                  // the character a backslash is shown as
      "\xEF\x81\x9D\xEF\x81\x9C\\",        // the mark before it, then a backslash
      "\xEF\x81\\",                        // the start of that character, then a backslash
      "\xEF\x81\x9D\xEF\x81\x9D\xEF\x81",  // marks, and a cut-off one
  };
  for (const std::string& name : cases) ExpectLeadsBack(name);
  // Every mixture of the bytes that matter.
  const char alphabet[] = {'\\', '\xEF', '\x81', '\x9C', '\x9D', 'a'};
  std::mt19937 random(12345);
  for (int i = 0; i < 20000; ++i) {
    std::string name(random() % 12, ' ');
    for (char& c : name) c = alphabet[random() % sizeof alphabet];
    ExpectLeadsBack(name);
  }
}

TEST(NativePath, TheBackslashesOfATextWrittenByHandSeparate) {
  EXPECT_EQ(NativePath("\\home\\歌\\a.mp3"), "/home/歌/a.mp3");
  // A mark before anything but the two marked characters is a character of its own.
  EXPECT_EQ(NativePath("x\xEF\x81\x9Dy\\z"), "x\xEF\x81\x9Dy/z");
}
