// How bytes of no declared encoding become text: tag fields that claim Latin-1, and names from
// the disk as the list shows them.
#include "platform/text_encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string kJayChouGbk = "\xd6\xdc\xbd\xdc\xc2\xd7";  // 周杰伦
const std::string kQingTianGbk = "\xc7\xe7\xcc\xec";         // 晴天

// Text in fields that claim ISO-8859-1: UTF-8 where the bytes are UTF-8 with characters of
// several bytes, Chinese (GBK) where they read as Chinese, Latin-1 where they read as Latin words.
TEST(TextFromLatin1Field, TellsUtf8GbkAndLatin1Words) {
  const struct {
    std::string bytes, expected;
    bool filled = false;  // the whole of an ID3v1 field
  } cases[] = {
      {"", ""},
      {"Yesterday", "Yesterday"},
      {"Bj\xf6rk", "Björk"},
      {"Caf\xe9", "Café"},
      {"Beyonc\xe9", "Beyoncé"},
      {"M\xf6tley Cr\xfc"
       "e",
       "Mötley Crüe"},
      {"Sigur R\xf3s", "Sigur Rós"},
      {"Mot\xf6rhead", "Motörhead"},
      {"Ti\xebsto", "Tiësto"},
      {"Can\xe7\xe3o", "Canção"},
      {"\xa9 2004", "© 2004"},
      {"\xff\xfe", "ÿþ"},
      {kJayChouGbk, "周杰伦"},
      {"01.\xc7\xe7\xcc\xec", "01.晴天"},
      {"Jay " + kJayChouGbk, "Jay 周杰伦"},
      {"\xce\xd2\x82\x83", "我們"},
      {"\x90\xdb", "愛"},
      {kQingTianGbk + "\xc7", "晴天", true},  // a full field cut in the middle of a character
      {"\xc6\xd8\xc5", "ÆØÅ"},                // not cut: a frame has no fixed length
      // Two accented letters of two cases are no Latin word: one Chinese character after a
      // Latin letter.
      {"Love\xc4\xe3", "Love你"},
      {"A\xc3\xe6", "A面"},
      {"CAN\xc7\xc3O", "CANÇÃO"},
      // The rule's cost: such a character whose bytes read as letters of one case is Latin-1.
      {"A\xe7\xe3", "Açã"},
      // UTF-8, as Linux and web tools write it, in every script.
      {"晴天", "晴天"},
      {"周杰伦", "周杰伦"},
      {"räksmörgås", "räksmörgås"},
      {"Björk", "Björk"},
      {"Кино", "Кино"},
      {"01.晴天 (Live)", "01.晴天 (Live)"},
      // A full field that cut a UTF-8 character short shows the characters before it.
      {"A晴天晴天晴天晴天晴" + std::string("\xe5\xa4"), "A晴天晴天晴天晴天晴", true},
      {"Bj\xc3", "Bj\xc3\x83", true},  // no character of several bytes before the cut: Latin-1
      // GBK whose bytes are UTF-8 too, of characters that no text holds together: "ɨƵ" and a
      // lone Hebrew accent are 扫频 and 郑. UTF-8 of one alphabet stays UTF-8.
      {"\xc9\xa8\xc6\xb5", "扫频"},
      {"\xd6\xa3", "郑"},
      {"Jay \xc9\xa8\xc6\xb5", "Jay 扫频"},
      {"Καλημέρα", "Καλημέρα"},
      {"Wǒ ài nǐ", "Wǒ ài nǐ"},
      {"♪ Café", "♪ Café"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(TextFromLatin1Field(c.bytes, c.filled), c.expected);
  }
}

// What a name shows: UTF-8, else GB18030 (GBK's two bytes and GB18030's four), else a
// replacement character for every byte that is no UTF-8.
TEST(ShownText, ReadsUtf8ThenGb18030ThenReplacesWhatIsNeither) {
  const struct {
    std::string bytes, expected;
  } cases[] = {
      {"", ""},
      {"song.mp3", "song.mp3"},
      {"歌曲.mp3", "歌曲.mp3"},
      {"\xb8\xe8\xc7\xfa.mp3", "歌曲.mp3"},
      {"\x81\x30\x84\x38.mp3", "\xc2\xa9.mp3"},  // ©, four bytes in GB18030
      {"a\xff\xfe"
       "b",
       "a\xef\xbf\xbd\xef\xbf\xbd"
       "b"},
      {"\xe6\x99\xb4\xff", "\xe6\x99\xb4\xef\xbf\xbd"},  // 晴, then a byte of nothing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(ShownText(c.bytes), c.expected);
  }
}

}  // namespace
