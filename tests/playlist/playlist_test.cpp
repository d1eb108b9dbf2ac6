// The playlist as the program fills it: at start-up from the stored folder, and by the add
// button through the real folder picker; the stored folder in "目录.ini".
#include <gtest/gtest.h>

#include <QStandardPaths>
#include <QTest>
#include <filesystem>

#include "platform/files/profile_file.h"
#include "platform/toolkit/controls.h"
#include "platform/toolkit/internal/control_access.h"
#include "playlist/playlist_texts.h"
#include "tests/support/program_window.h"
#include "tests/support/qt_helpers.h"
#include "tests/support/temp_folder.h"
#include "ui/main_window.h"

using testing_support::AnswerFolderPicker;
using testing_support::LoadProgramWindow;
using testing_support::ReadWholeFile;
using testing_support::TempFolder;
using testing_support::WaitUntil;

namespace {

// Each test gets a fresh program folder, where 目录.ini lives, and a music folder. The window reads
// its stored folder when it loads, so the file must be written before Start.
class Playlist : public testing::Test {
 protected:
  // Writes 目录.ini with a single [配置] section whose 路径 key names the folder, in CRLF lines.
  void StoreFolder(const std::string& folder) {
    program.Write("目录.ini", "[配置]\r\n路径=" + folder + "\r\n");
  }
  // Loads the window from the program folder as start-up does, and returns its list so a test can
  // restart and inspect it in one step.
  toolkit::ListBox& Start() {
    LoadProgramWindow(program.Path());
    return MainWindow().列表框1;
  }
  // Each row as its shown name and the folder it came from, so that songs added from different
  // folders can be checked against their own folder.
  std::vector<std::pair<std::string, std::string>> Items() {
    toolkit::ListBox& list = MainWindow().列表框1;
    std::vector<std::pair<std::string, std::string>> items;
    items.reserve(list.ItemCount());
    for (int i = 0; i < list.ItemCount(); ++i)
      items.emplace_back(list.ItemText(i), list.ItemFolder(i));
    return items;
  }
  void ClickAdd() { QTest::mouseClick(toolkit::WidgetOf(MainWindow().按钮_添加), Qt::LeftButton); }

  TempFolder program, music;
};

}  // namespace

TEST_F(Playlist, StartUpListsTheStoredFoldersSongsInOrder) {
  for (const char* name : {"b.mp3", "A.MP3", "封面.jpg", "\xB8\xE8.mp3", "x & y.mp3"})
    music.Write(name, "");
  // A folder whose name ends in .mp3 must not be listed: only files count.
  music.Folder("folder.mp3");
  StoreFolder(music.Path());
  toolkit::ListBox& list = Start();
  using Item = std::pair<std::string, std::string>;
  // Case is ignored in the order (A.MP3 before b.mp3), the non-ASCII name comes after the ASCII
  // ones, and the cover image is left out.
  EXPECT_EQ(Items(), (std::vector<Item>{{"A.MP3", music.Path()},
                                        {"b.mp3", music.Path()},
                                        {"x & y.mp3", music.Path()},
                                        {"\xB8\xE8.mp3", music.Path()}}));
  EXPECT_EQ(list.CurrentSelection(), -1);
  EXPECT_EQ(MusicFolder, music.Path());
  // Nothing has been played yet, so no file has been found.
  EXPECT_EQ(FoundFileName, "");
}

// Each case loads from its own folder. The list stays empty, and 目录.ini is neither created,
// removed nor rewritten.
TEST_F(Playlist, StartUpWithNothingUsableStoredListsNothingAndWritesNothing) {
  struct Case {
    const char* name;
    std::function<void(TempFolder&)> prepare;
  } cases[] = {
      {"no file", [](TempFolder&) {}},
      {"empty file", [](TempFolder& p) { p.Write("目录.ini", ""); }},
      {"empty value", [](TempFolder& p) { p.Write("目录.ini", "[配置]\r\n路径=\r\n"); }},
      {"binary file", [](TempFolder& p) { p.Write("目录.ini", std::string("\0\xff\x80[\n=", 6)); }},
      {"folder gone",
       [](TempFolder& p) { p.Write("目录.ini", "[配置]\r\n路径=/no/such/folder\r\n"); }},
      {"folder by the file's name", [](TempFolder& p) { p.Folder("目录.ini"); }},
      {"20,000-byte value",
       [](TempFolder& p) {
         p.Write("目录.ini", "[配置]\r\n路径=/" + std::string(20000, 'x') + "\r\n");
       }},
  };
  for (const Case& c : cases) {
    TempFolder here;
    c.prepare(here);
    // Only a regular file can be read, so the case with a folder in the file's place skips the
    // contents check.
    std::string before =
        std::filesystem::is_regular_file(here / "目录.ini") ? ReadWholeFile(here / "目录.ini") : "";
    bool existed = std::filesystem::exists(here / "目录.ini");
    LoadProgramWindow(here.Path());
    // An empty folder means the root folder, which holds no songs here.
    EXPECT_EQ(MainWindow().列表框1.ItemCount(), 0) << c.name;
    EXPECT_EQ(std::filesystem::exists(here / "目录.ini"), existed) << c.name;
    if (std::filesystem::is_regular_file(here / "目录.ini")) {
      EXPECT_EQ(ReadWholeFile(here / "目录.ini"), before) << c.name;
    }
  }
}

TEST_F(Playlist, AddAppendsThePickedFoldersSongsAndStoresItButKeepsMusicFolder) {
  TempFolder second;
  music.Write("one.mp3", "");
  second.Write("two.mp3", "");
  second.Write("Three.MP3", "");
  StoreFolder(music.Path());
  // The leading comment line and the other section must survive the add; only the 路径 value is
  // replaced where it stands.
  program.Write("目录.ini",
                "; 我的设置\r\n[配置]\r\n路径=" + music.Path() + "\r\n[其他]\r\n键=值\r\n");
  Start();
  AnswerFolderPicker(second.Path());
  ClickAdd();
  using Item = std::pair<std::string, std::string>;
  // The second folder's songs go after the first folder's and are sorted among themselves ignoring
  // case, so Three.MP3 comes before two.mp3.
  EXPECT_EQ(Items(), (std::vector<Item>{{"one.mp3", music.Path()},
                                        {"Three.MP3", second.Path()},
                                        {"two.mp3", second.Path()}}));
  EXPECT_EQ(MusicFolder, music.Path());  // read again only by the next play command
  EXPECT_EQ(ReadWholeFile(program / "目录.ini"),
            "; 我的设置\r\n[配置]\r\n路径=" + second.Path() + "\r\n[其他]\r\n键=值\r\n");
  EXPECT_EQ(MainWindow().列表框1.CurrentSelection(), -1);
  // The same folder again lists its songs again.
  AnswerFolderPicker(second.Path());
  ClickAdd();
  // Nothing is deduplicated: 3 songs plus the same 2 again makes 5.
  EXPECT_EQ(MainWindow().列表框1.ItemCount(), 5);
}

TEST_F(Playlist, AFolderWithoutSongsAddsNothingYetBecomesTheStoredFolder) {
  music.Write("readme.txt", "");
  Start();
  AnswerFolderPicker(music.Path());
  ClickAdd();
  EXPECT_EQ(MainWindow().列表框1.ItemCount(), 0);
  EXPECT_EQ(ReadProfileText(program / "目录.ini", "配置", "路径"), music.Path());
}

TEST_F(Playlist, ACancelledPickerChangesNothing) {
  StoreFolder("/kept");
  std::string before = ReadWholeFile(program / "目录.ini");
  Start();
  // An empty answer stands for a cancelled picker: the list stays empty and the file stays byte
  // for byte as it was.
  AnswerFolderPicker("");
  ClickAdd();
  EXPECT_EQ(MainWindow().列表框1.ItemCount(), 0);
  EXPECT_EQ(ReadWholeFile(program / "目录.ini"), before);
}

TEST_F(Playlist, ThePickerLeavesNoSettingsOfItsOwnBehind) {
  // The user's settings folder, as the toolkit finds it (this test's own under the test runner).
  QString settings = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  // Without XDG_CONFIG_HOME the location is the real user's, which must not be wiped.
  if (qEnvironmentVariableIsEmpty("XDG_CONFIG_HOME"))
    GTEST_SKIP() << "would look at the user's own settings";
  // With the folder gone beforehand, anything found in it afterwards was written while the picker
  // ran.
  std::filesystem::remove_all(settings.toStdString());
  Start();
  AnswerFolderPicker(music.Path());
  ClickAdd();
  // The cancelled second pick must leave the first pick stored.
  AnswerFolderPicker("");
  ClickAdd();
  EXPECT_TRUE(!std::filesystem::exists(settings.toStdString()) ||
              std::filesystem::is_empty(settings.toStdString()))
      << settings.toStdString() << " holds files the program wrote";
  EXPECT_EQ(ReadProfileText(program / "目录.ini", "配置", "路径"), music.Path());
}

TEST_F(Playlist, AFolderIsStoredAsTheFileSystemSpellsItInTheFilesEncoding) {
  // A folder whose name holds a backslash, stored into a UTF-8 file and into a GBK one (as the
  // program wrote it on Windows): the file holds the folder's own bytes, and the next start lists
  // its song.
  std::string folder = music.Folder("歌\\集");
  music.Write("歌\\集/一.mp3", "");
  struct Case {
    const char* name;
    std::string before, after;
  } cases[] = {
      {"UTF-8", "[配置]\r\n路径=/old\r\n", "[配置]\r\n路径=" + folder + "\r\n"},
      {"GBK", "[\xC5\xE4\xD6\xC3]\r\n\xC2\xB7\xBE\xB6=/old\r\n",
       "[\xC5\xE4\xD6\xC3]\r\n\xC2\xB7\xBE\xB6=" + music.Path() + "/\xB8\xE8\\\xBC\xAF\r\n"},
  };
  // The same program folder serves both cases: each one writes its own 目录.ini, adds the folder,
  // then starts again to read the stored value back.
  for (const Case& c : cases) {
    program.Write("目录.ini", c.before);
    Start();
    AnswerFolderPicker(folder);
    ClickAdd();
    EXPECT_EQ(ReadWholeFile(program / "目录.ini"), c.after) << c.name;
    // The second start lists 一.mp3 only if the stored bytes name the folder exactly.
    EXPECT_EQ(Start().ItemCount(), 1) << c.name;
  }
}

TEST_F(Playlist, TheRootFolderKeepsItsSeparatorWhenStored) {
  Start();
  AnswerFolderPicker("/");
  ClickAdd();
  // A trailing separator must not be trimmed from "/", or the stored value would be empty.
  EXPECT_EQ(ReadProfileText(program / "目录.ini", "配置", "路径"), "/");
}

TEST_F(Playlist, ReportsAreHandledWhileThePickerIsOpen) {
  Start();
  int reports = 0;
  MainWindow().标签1.Feedback = [&](int, int) { ++reports; };
  // The answer runs while the modal picker is open, so a report posted then must reach Feedback
  // before the picker returns.
  AnswerFolderPicker("", [&] {
    MainWindow().标签1.PostFeedback(5, 0);
    // WaitUntil keeps the event loop turning until the posted report is handled.
    WaitUntil([&] { return reports == 1; });
  });
  ClickAdd();
  EXPECT_EQ(reports, 1);
}
