// The wildcard file search on real folders.
#include "platform/files/file_search.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/temp_folder.h"

using testing_support::Backslashed;
using testing_support::TempFolder;

namespace {

std::vector<std::string> All(const std::string& pattern) {
  SearchHandle handle;
  std::vector<std::string> names;
  for (Text name = FindFile(pattern, handle); !name.empty(); name = FindFile("", handle))
    names.push_back(name);
  EXPECT_TRUE(handle.IsNone());
  return names;
}

class FileSearch : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"b.mp3", "A.MP3", "c.Mp3", ".hidden.mp3", "notes.txt", "song.mp3.bak",
                             "歌曲.mp3", "\xB8\xE8.mp3", "a & b.mp3", "with space.mp3", "mp3"})
      music.Write(name, "");
    music.Folder("folder.mp3");
    music.Folder("sub");
    music.Write("sub/deep.mp3", "");
    std::filesystem::create_symlink(music / "b.mp3", music / "link.mp3");
    std::filesystem::create_symlink(music / "sub", music / "dirlink.mp3");
  }
  TempFolder music;
};

}  // namespace

TEST_F(FileSearch, ListsMatchingFilesInReadingOrderSkippingFolders) {
  std::vector<std::string> expected{".hidden.mp3",    "a & b.mp3",    "A.MP3",
                                    "b.mp3",          "c.Mp3",        "link.mp3",
                                    "with space.mp3", "\xB8\xE8.mp3", "歌曲.mp3"};
  EXPECT_EQ(All(Backslashed(music.Path()) + "\\*.mp3"), expected);
}

// Each case's names, in the order a file manager shows them; the disk gives them in its own.
TEST(FileSearchOrder, NamesComeInReadingOrder) {
  const std::string qi_li_xiang_gbk = "\xc6\xdf\xc0\xef\xcf\xe3.mp3";  // 七里香
  const std::string liu_de_hua_gbk = "\x84\xa2\xb5\xc2\xc8\x41.mp3";   // 劉德華
  struct Case {
    const char* what;
    std::vector<std::string> names;
  } cases[] = {
      {"numbers by value", {"1.mp3", "2.mp3", "10.mp3", "100.mp3"}},
      {"numbers inside names, case ignored", {"track 9.mp3", "Track 10.mp3", "track 11.mp3"}},
      {"leading zeros", {"01 a.mp3", "2 a.mp3", "010 a.mp3"}},
      {"the same number with other zeros, by bytes", {"007.mp3", "07.mp3", "7.mp3"}},
      {"letters without regard to case", {"a.mp3", "B.mp3", "c.mp3", "D.mp3"}},
      {"accented capitals as their small letters", {"ä1.mp3", "Ä2.mp3", "ä3.mp3"}},
      {"Greek, Cyrillic and full-width letters without regard to case",
       {"ａy.mp3", "Ｂx.mp3", "σa.mp3", "Σb.mp3", "ба.mp3", "Бб.mp3"}},
      {"full-width numbers by value", {"第２首.mp3", "第１０首.mp3"}},
      // Chinese in pinyin order: dao, qi, qing. GBK bytes read as the Chinese they show.
      {"Chinese, GBK among UTF-8", {"稻香.mp3", qi_li_xiang_gbk, "晴天.mp3"}},
      // Traditional characters among the simplified ones by their pinyin: chen, deng, liu, zhang,
      // zhou. 劉德華 in GBK, whose last byte is an ASCII "A", reads as the Chinese it shows.
      {"traditional characters by pinyin, GBK too",
       {"陈奕迅.mp3", "陳奕迅.mp3", "邓丽君.mp3", "鄧麗君.mp3", liu_de_hua_gbk, "張學友.mp3",
        "周杰伦.mp3", "周杰倫.mp3"}},
      {"Latin before Chinese", {"Z.mp3", "爱.mp3"}},
      {"letters of every alphabet before Chinese", {"Z.mp3", "ω.mp3", "я.mp3", "あ.mp3", "爱.mp3"}},
      // 𠀀 is four bytes in GB18030, two of them ASCII digits, which are not a number.
      {"digits after a character of four bytes", {"𠀀9.mp3", "𠀀10.mp3", "𠀁.mp3"}},
      {"names that are neither UTF-8 nor GBK", {"a.mp3", "\xff\xfe.mp3", "\xff\xff.mp3"}},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    for (auto name = c.names.rbegin(); name != c.names.rend(); ++name) folder.Write(*name, "");
    EXPECT_EQ(All(folder / "*.mp3"), c.names) << c.what;
  }
}

TEST_F(FileSearch, PatternFormsThatNameTheSameFolder) {
  std::string folder = Backslashed(music.Path());
  struct Case {
    std::string pattern;
    size_t found;
  } cases[] = {
      {folder + "\\*.mp3", 9},
      {folder + "\\\\*.mp3", 9},  // a doubled separator, as after a root folder
      {music.Path() + "/*.mp3", 9},
      {folder + "\\*", 12},
      {folder + "\\b*", 1},
      {folder + "\\*.MP3", 9},
      {folder + "\\nothing*.mp3", 0},
      {folder + "\\missing\\*.mp3", 0},
      {folder + "\\", 0},
      {folder + "\\b.mp3\\*.mp3", 0},  // a file is no folder
  };
  for (const Case& c : cases) EXPECT_EQ(All(c.pattern).size(), c.found) << c.pattern;
}

TEST_F(FileSearch, ALeadingSeparatorMeansTheRootAndAPlainNameTheCurrentFolder) {
  char previous[4096];
  ASSERT_TRUE(getcwd(previous, sizeof previous));
  ASSERT_EQ(chdir(music.Path().c_str()), 0);
  EXPECT_EQ(All("*.txt"), std::vector<std::string>{"notes.txt"});
  ASSERT_EQ(chdir(previous), 0);
  // "\tmp\...\*.mp3" is taken from the root, wherever the current folder is.
  EXPECT_EQ(All(Backslashed(music.Path()) + "\\b*").size(), 1u);
  EXPECT_EQ(music.Path().front(), '/');
}

TEST_F(FileSearch, AHandleCarriesOneSearchAtATime) {
  SearchHandle handle;
  EXPECT_EQ(FindFile("", handle), "");  // nothing open: nothing to continue
  EXPECT_TRUE(handle.IsNone());
  EXPECT_EQ(FindFile(music / "*.mp3", handle), ".hidden.mp3");
  EXPECT_EQ(FindFile("", handle), "a & b.mp3");
  EXPECT_EQ(FindFile(music / "*.txt", handle), "notes.txt");  // a new search closes the old one
  EXPECT_FALSE(handle.IsNone());
  EXPECT_EQ(FindFile("", handle), "");
  EXPECT_TRUE(handle.IsNone());
  EXPECT_EQ(FindFile("", handle), "");
  EXPECT_EQ(FindFile(music / "*.mp3", handle), ".hidden.mp3");
  CloseFind(handle);
  EXPECT_TRUE(handle.IsNone());
  EXPECT_EQ(FindFile("", handle), "");
  CloseFind(handle);  // closing none is harmless
}

TEST(FileSearchLarge, ListsAFolderOfAHundredThousandFiles) {
  TempFolder big;
  for (int i = 0; i < 100000; ++i) {
    std::string name = big / ("song" + std::to_string(i) + ".mp3");
    close(open(name.c_str(), O_CREAT | O_WRONLY, 0644));
  }
  big.Write("cover.jpg", "");
  std::vector<std::string> names = All(big / "*.mp3");
  ASSERT_EQ(names.size(), 100000u);
  EXPECT_EQ(names.front(), "song0.mp3");
  EXPECT_EQ(names[1], "song1.mp3");
  EXPECT_EQ(names[2], "song2.mp3");
  EXPECT_EQ(names.back(), "song99999.mp3");
}
