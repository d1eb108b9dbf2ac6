// The profile file contract on real files in temporary folders.
#include "platform/files/profile_file.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <filesystem>
#include <fstream>
#include <random>

#include "platform/files/internal/profile_location.h"
#include "platform/files/program_directory.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

using testing_support::Backslashed;
using testing_support::ReadWholeFile;
using testing_support::RunAsNobody;
using testing_support::RunInChild;
using testing_support::TempFolder;

namespace {

// The most of a profile file that is looked at.
constexpr size_t kLookedAt = 1 << 20;

// "[配置]" and "路径=D:\歌曲" in GBK, as the program wrote them on Windows.
const std::string kGbkFile = "[\xC5\xE4\xD6\xC3]\r\n\xC2\xB7\xBE\xB6=D:\\\xB8\xE8\xC7\xFA\r\n";

// The text in UTF-16 after its byte-order mark, as Windows tools write it.
std::string Utf16(std::string_view utf8, bool little_endian) {
  // Each UTF-16 code unit of the QString becomes two bytes; characters outside the basic plane
  // already arrive as two surrogate units. For example '[' is U+005B and becomes 5B 00
  // little-endian or 00 5B big-endian.
  QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
  // The byte-order mark comes first, FF FE for little-endian and FE FF for big-endian, so the
  // reader can tell the two orders apart.
  std::string bytes = little_endian ? "\xFF\xFE" : "\xFE\xFF";
  for (QChar unit : text) {
    char low = static_cast<char>(unit.unicode() & 0xFF),
         high = static_cast<char>(unit.unicode() >> 8);
    bytes += little_endian ? std::string{low, high} : std::string{high, low};
  }
  return bytes;
}

// Comment lines of at least `size` bytes in all.
std::string Comments(size_t size) {
  // Each added line is 25 bytes ("; ", seven three-byte characters, CR LF), so the result passes
  // `size` by fewer than 25 bytes.
  std::string lines;
  while (lines.size() < size) lines += "; 这一行只是注释\r\n";
  return lines;
}

// File bytes together with owner, group and permission bits, so one equality checks both content
// and metadata; the defaulted == compares all four fields.
struct FileState {
  std::string bytes;
  uid_t owner;
  gid_t group;
  mode_t mode;
  bool operator==(const FileState&) const = default;
};

// googletest finds this overload through argument-dependent lookup and uses it to print a
// FileState when an expectation fails; the mode is printed in octal so 0640 reads as written.
void PrintTo(const FileState& state, std::ostream* out) {
  *out << "owner " << state.owner << ":" << state.group << ", mode " << std::oct << state.mode
       << std::dec << ", " << testing::PrintToString(state.bytes);
}

FileState StateOf(const std::string& path) {
  // Zero-initialised, so a stat that fails leaves owner, group and mode at 0 rather than stack
  // garbage.
  struct stat info {};
  stat(path.c_str(), &info);
  // The 07777 mask drops the file-type bits, so a regular file with st_mode 0100644 compares as
  // 0644.
  return {ReadWholeFile(path), info.st_uid, info.st_gid, info.st_mode & 07777};
}

// A file of the given content read for "配置"/"路径" with the default "d".
struct ReadCase {
  const char* name;
  std::string content, expected;
};

// All cases share one temporary folder and write the same file name again before each read.
void ExpectReads(const std::vector<ReadCase>& cases) {
  TempFolder temp;
  for (const ReadCase& c : cases) {
    std::string file = temp.Write("目录.ini", c.content);
    // A result of "d" means the reader found no value.
    EXPECT_EQ(ReadProfileText(file, "配置", "路径", "d"), c.expected) << c.name;
  }
}

// A write that must be refused and leave the file byte for byte.
struct RefusalCase {
  const char* name;
  std::string before, value;
};

// Each refusal is checked twice: the call must return false, and the file must still hold its
// earlier bytes.
void ExpectRefusals(const std::vector<RefusalCase>& cases) {
  TempFolder temp;
  for (const RefusalCase& c : cases) {
    std::string file = temp.Write("目录.ini", c.before);
    EXPECT_FALSE(WriteProfileText(file, "配置", "路径", c.value)) << c.name;
    EXPECT_TRUE(ReadWholeFile(file) == c.before) << c.name;  // no diff of megabytes on failure
  }
}

}  // namespace

TEST(ReadProfileText, FindsTheKeyOfTheSectionAsProfileFilesDo) {
  // The "binary" case is built with an explicit length of 10 so that its NUL bytes stay in the
  // string.
  struct Case {
    const char* name;
    std::string content;
    std::string expected;
  } cases[] = {
      {"plain", "[配置]\r\n路径=D:\\歌\r\n", "D:\\歌"},
      {"LF alone", "[配置]\n路径=/music\n", "/music"},
      {"no final line end", "[配置]\r\n路径=/music", "/music"},
      {"names ignore case", "[Config]\r\nPath=/x\r\n", "/x"},
      {"blanks around", "  [ 配置 ]  \r\n  路径 =  /m  \r\n", "/m"},
      {"quoted", "[配置]\r\n路径=\" /m \"\r\n", " /m "},
      {"empty value", "[配置]\r\n路径=\r\n", ""},
      {"key in another section", "[其他]\r\n路径=/no\r\n[配置]\r\n路径=/yes\r\n", "/yes"},
      {"first of two", "[配置]\r\n路径=/one\r\n路径=/two\r\n", "/one"},
      {"comments and noise", "; note\r\n#x\r\n[配置]\r\ngarbage\r\n;路径=/c\r\n路径=/d\r\n", "/d"},
      {"missing key", "[配置]\r\n别的=1\r\n", "<default>"},
      {"missing section", "[别的]\r\n路径=/x\r\n", "<default>"},
      {"key before any section", "路径=/x\r\n", "<default>"},
      {"binary", std::string("\0\x01\xff[\x80\n\0\0=\xfe", 10) + "\n[配置]\n路径=/bin\n", "/bin"},
  };
  TempFolder temp;
  for (const Case& c : cases) {
    std::string file = temp.Write("目录.ini", c.content);
    // Only the "names ignore case" case asks with Latin names in another case ("config", "PATH"
    // against "[Config]", "Path="); all others use the names as written.
    bool config = std::string(c.name) == "names ignore case";
    EXPECT_EQ(
        ReadProfileText(file, config ? "config" : "配置", config ? "PATH" : "路径", "<default>"),
        c.expected)
        << c.name;
  }
}

TEST(ReadProfileText, MissingOrUnreadableFilesGiveTheDefault) {
  TempFolder temp;
  // The read must treat a folder where the file should be as a missing file.
  temp.Folder("目录.ini");  // a folder by the file's name
  EXPECT_EQ(ReadProfileText(temp / "目录.ini", "配置", "路径", "d"), "d");
  EXPECT_EQ(ReadProfileText(temp / "nothing.ini", "配置", "路径", "d"), "d");
  // Without a default argument, a missing value reads as the empty text.
  EXPECT_EQ(ReadProfileText(temp / "nothing.ini", "配置", "路径"), "");
  std::string file = temp.Write("secret.ini", "[配置]\r\n路径=/x\r\n");
  // Mode 0 keeps out ordinary users but not root, so the read runs as nobody in a child process.
  chmod(file.c_str(), 0);
  EXPECT_EQ(RunAsNobody([&] { return ReadProfileText(file, "配置", "路径", "d") == "d" ? 0 : 1; }),
            0);
  // A pipe by the file's name has no writer: neither a read nor a write may wait for one.
  std::string pipe = temp / "pipe.ini";
  // Opening a FIFO blocks until the other end is opened, so the code under test must avoid waiting
  // on it for both reading and writing.
  mkfifo(pipe.c_str(), 0666);
  EXPECT_EQ(RunInChild([&] {
              alarm(20);  // a hang ends the child instead of the test run
              return ReadProfileText(pipe, "配置", "路径", "d") == "d" &&
                             !WriteProfileText(pipe, "配置", "路径", "/x")
                         ? 0
                         : 1;
            }),
            0);
}

// The bytes skipped here include controls such as \x01, \x1f and \n, not only spaces and tabs.
TEST(ReadProfileText, SkipsLeadingBlanksOfNamesAndReadsNothingForBlankNames) {
  TempFolder temp;
  std::string file = temp.Write("a.ini", "[配置]\r\n路径=/x\r\n");
  EXPECT_EQ(ReadProfileText(" \t\x01" + file, "\x20\x1f配置", "\n路径", "d"), "/x");
  // A section name that is all blanks reads as "", not as the default.
  EXPECT_EQ(ReadProfileText(file, "  \t", "路径", "d"), "");
  EXPECT_EQ(ReadProfileText(file, "配置", "\x01\x02 ", "d"), "");
  // A path that is all blanks also reads as "".
  EXPECT_EQ(ReadProfileText("   ", "配置", "路径", "d"), "");
}

TEST(ReadProfileText, CutsLongValuesToTheirFirst10239Bytes) {
  TempFolder temp;
  // Index 10238 is the 10239th byte and index 10239 the 10240th, so a cut after 10239 bytes ends
  // in 'x' and drops the 'y'.
  std::string value(20000, 'v');
  value[10238] = 'x';
  value[10239] = 'y';
  std::string file = temp.Write("a.ini", "[配置]\r\n路径=" + value + "\r\n");
  std::string read = ReadProfileText(file, "配置", "路径");
  EXPECT_EQ(read.size(), 10239u);
  EXPECT_EQ(read.back(), 'x');
}

TEST(ReadProfileText, ReadsNoiseBeforeTheSection) {
  TempFolder temp;
  // Half a MiB, all within the limit; every fourth byte is random and the rest are NUL, and the
  // "\n" that follows makes "[配置]" start a line of its own.
  std::string noise(kLookedAt / 2, '\0');
  std::mt19937 random(7);
  for (size_t i = 0; i < noise.size(); i += 4) noise[i] = static_cast<char>(random());
  std::string file = temp.Write("huge.ini", noise + "\n[配置]\n路径=/after/noise\n");
  EXPECT_EQ(ReadProfileText(file, "配置", "路径", "d"), "/after/noise");
}

TEST(ReadProfileText, LooksAtTheFirstMebibyteOfAFileOnly) {
  // head is 10 bytes ("[", 6 for 配置, "]", CR LF) and line is 11 bytes (6, "=", "/m", CR LF).
  std::string head = "[配置]\r\n", line = "路径=/m\r\n";
  // The second case pads to 1048576 − 10 − 11 newlines, so the key line ends exactly at byte
  // 1048576. The third pads to 1048576 − 13, so only the first 3 bytes of the key line fall within
  // the limit and the default comes back.
  ExpectReads({
      {"key within the first MiB", Comments(kLookedAt / 2) + head + line + Comments(kLookedAt),
       "/m"},
      {"key line ends at the last byte looked at",
       head + std::string(kLookedAt - head.size() - line.size(), '\n') + line + "[more]\r\n", "/m"},
      {"key line cut by the limit", head + std::string(kLookedAt - head.size() - 3, '\n') + line,
       "d"},
      {"key after 2 MiB of comments", Comments(2 * kLookedAt) + head + line, "d"},
      {"key after 2 MiB of blank lines", std::string(2 * kLookedAt, '\n') + head + line, "d"},
      {"key after a 2 MiB line without a break",
       std::string(2 * kLookedAt, 'x') + "\n" + head + line, "d"},
  });
}

TEST(ReadProfileText, ReadsTheEncodingsWindowsToolsWrite) {
  // The GBK file still reads as GBK after a first line of \xFF\xFF. A UTF-8 file returns its
  // non-UTF-8 value bytes unchanged.
  ExpectReads({
      {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF[配置]\r\n路径=/音乐\r\n", "/音乐"},
      {"GBK", kGbkFile, "D:\\歌曲"},
      {"GBK with a line that is not GBK", "\xFF\xFF\r\n" + kGbkFile, "D:\\歌曲"},
      {"UTF-16 little-endian", Utf16("[配置]\r\n路径=/音乐\r\n", true), "/音乐"},
      {"UTF-16 big-endian", Utf16("; 注释\r\n[配置]\r\n路径=/音乐\r\n", false), "/音乐"},
      {"UTF-8 holding a name that is not UTF-8", "[配置]\r\n路径=/mnt/\xB8\xE8\xC7\xFA\r\n",
       "/mnt/\xB8\xE8\xC7\xFA"},
      {"a UTF-8 section after a GBK one", kGbkFile + "[配置]\r\n路径=/new\r\n", "/new"},
  });
}

TEST(WriteProfileText, ChangesOnlyTheOneValueAndKeepsEverythingElse) {
  struct Case {
    const char* name;
    std::string before, value, after;
  } cases[] = {
      {"new file", "", "/m", "[配置]\r\n路径=/m\r\n"},
      {"replace", "[配置]\r\n路径=/old\r\n", "/new", "[配置]\r\n路径=/new\r\n"},
      {"keeps other lines",
       "; 注释\r\n[a]\r\nk=v\r\n\r\n[配置]\r\nx=1\r\n路径=/old\r\ny=2\r\n[b]\r\nz=3\r\n", "/n",
       "; 注释\r\n[a]\r\nk=v\r\n\r\n[配置]\r\nx=1\r\n路径=/n\r\ny=2\r\n[b]\r\nz=3\r\n"},
      {"keeps LF and the key's spelling", "[配置]\nPATH = /old\nq=1\n", "/n",
       "[配置]\nPATH =/n\nq=1\n"},
      {"adds the key after the section's last line", "[配置]\r\nx=1\r\n\r\n[b]\r\n", "/m",
       "[配置]\r\nx=1\r\n路径=/m\r\n\r\n[b]\r\n"},
      {"adds the section at the end", "[a]\r\nk=v", "/m", "[a]\r\nk=v\r\n[配置]\r\n路径=/m\r\n"},
      {"empty value stays", "[配置]\r\n路径=/old\r\n", "", "[配置]\r\n路径=\r\n"},
      {"blanks kept by quotes", "", " /m ", "[配置]\r\n路径=\" /m \"\r\n"},
      {"a last line ended by a lone CR", "[配置]\r\nx=1\r\n]\r", "/m",
       "[配置]\r\nx=1\r\n]\r\r\n路径=/m\r\n"},
  };
  // "]\r" at the end is no section header, so the key still goes into [配置]; a CR LF is written
  // after that unterminated line before the key.
  TempFolder temp;
  for (const Case& c : cases) {
    std::string file = temp / "目录.ini";
    // Removing first lets "new file" start with no file at all; removing a missing file throws
    // nothing.
    std::filesystem::remove(file);
    if (!c.before.empty()) temp.Write("目录.ini", c.before);
    // Only this case asks for "path" against an existing "PATH": the key keeps its spelling and
    // the text before "=", and the value takes the place of " /old".
    bool spelled = std::string(c.name) == "keeps LF and the key's spelling";
    EXPECT_TRUE(WriteProfileText(file, "配置", spelled ? "path" : "路径", c.value)) << c.name;
    EXPECT_EQ(ReadWholeFile(file), c.after) << c.name;
  }
}

// Each value is written and then read again from the same file, so every write replaces the
// previous value.
TEST(WriteProfileText, EveryValueReadsBackByteForByte) {
  TempFolder temp;
  std::string file = temp / "目录.ini";
  for (const std::string& value : std::vector<std::string>{
           "/音乐/周杰伦", "D:\\", "/a & b/c d", " lead", "trail ", "\"quoted\"", "",
           "\xB8\xE8\xC7\xFA", "=;[x]", std::string(259, 'p')}) {
    // ASSERT ends the test at the first refused write, since reading back would then only compare
    // an old value.
    ASSERT_TRUE(WriteProfileText(file, "配置", "路径", value));
    EXPECT_EQ(ReadProfileText(file, "配置", "路径", "<none>"), value);
  }
}

TEST(WriteProfileText, FailuresLeaveTheOldFileAsItWas) {
  TempFolder temp;
  std::string before = "[配置]\r\n路径=/old\r\n[other]\r\nkeep=1\r\n";
  std::string file = temp.Write("目录.ini", before);
  // A line break cannot be stored.
  EXPECT_FALSE(WriteProfileText(file, "配置", "路径", "/a\nb"));
  // A full disk: the new file cannot be written whole.
  EXPECT_EQ(RunInChild([&] {
              // Ignoring SIGXFSZ makes a write past RLIMIT_FSIZE fail with an error instead of
              // killing the child.
              signal(SIGXFSZ, SIG_IGN);
              rlimit limit{4096, 4096};
              setrlimit(RLIMIT_FSIZE, &limit);
              // A 10000-byte value cannot fit under the 4096-byte limit, so the child returns 0
              // only when the write is refused.
              return WriteProfileText(file, "配置", "路径", std::string(10000, 'x')) ? 1 : 0;
            }),
            0);
  // A folder that cannot be written takes no new file, and the old one stays.
  chmod(file.c_str(), 0644);
  // With the folder at 0755 and the file at 0644, both owned by the test's user, nobody can
  // neither create a file in the folder nor open the existing one for writing.
  chmod(temp.Path().c_str(), 0755);
  EXPECT_EQ(RunAsNobody([&] { return WriteProfileText(file, "配置", "路径", "/new") ? 1 : 0; }), 0);
  // The refused writes above, including the one with a line break, all leave the original bytes.
  EXPECT_EQ(ReadWholeFile(file), before);
  // No leftovers.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.Path()), {}), 1);
  // A folder by the file's name.
  temp.Folder("dir.ini");
  // The write must fail here and leave the folder in place.
  EXPECT_FALSE(WriteProfileText(temp / "dir.ini", "配置", "路径", "/x"));
  EXPECT_TRUE(std::filesystem::is_directory(temp / "dir.ini"));
}

TEST(WriteProfileText, RefusesAFileLargerThanItLooksAt) {
  // key is 23 bytes. The third case pads with 1048576 − 23 − 100 newlines, leaving 100 bytes of
  // room; a 200-byte value in place of "/old" adds 196 bytes, which would pass the limit.
  std::string key = "[配置]\r\n路径=/old\r\n";
  ExpectRefusals({
      {"2 MiB of comments after the key", key + Comments(2 * kLookedAt), "/new"},
      {"a 2 MiB line without a break", std::string(2 * kLookedAt, 'x'), "/new"},
      {"the new value would pass the limit", key + std::string(kLookedAt - key.size() - 100, '\n'),
       std::string(200, 'v')},
  });
}

TEST(WriteProfileText, WritesBackInTheEncodingTheFileHas) {
  // The GBK bytes of 路径=/音乐 in section 配置, the expected result of writing "/音乐" into a GBK file.
  const std::string gbk_music =
      "[\xC5\xE4\xD6\xC3]\r\n\xC2\xB7\xBE\xB6=/\xD2\xF4\xC0\xD6\r\n";    // 路径=/音乐
  const std::string gbk_other = "[\xC6\xE4\xCB\xFB]\r\nk=\xB8\xE8\r\n";  // [其他] k=歌
  struct Case {
    const char* name;
    std::string before, value, after;
  } cases[] = {
      {"UTF-8 keeps its byte-order mark", "\xEF\xBB\xBF[配置]\r\n路径=/old\r\n", "/音乐",
       "\xEF\xBB\xBF[配置]\r\n路径=/音乐\r\n"},
      {"GBK stays GBK", kGbkFile, "/音乐", gbk_music},
      {"GBK gets its section in GBK", gbk_other, "/音乐", gbk_other + gbk_music},
      {"UTF-16 little-endian", Utf16("[配置]\r\n路径=/old\r\n; 注释\r\n", true), "/音乐",
       Utf16("[配置]\r\n路径=/音乐\r\n; 注释\r\n", true)},
      {"UTF-16 big-endian gets the key", Utf16("[配置]\r\nx=1\r\n", false), "/音乐",
       Utf16("[配置]\r\nx=1\r\n路径=/音乐\r\n", false)},
      {"UTF-8 keeps names that are not UTF-8", "[配置]\r\n路径=/old\r\n[其他]\r\nk=\xB8\xE8\r\n",
       "/mnt/\xC7\xFA", "[配置]\r\n路径=/mnt/\xC7\xFA\r\n[其他]\r\nk=\xB8\xE8\r\n"},
  };
  TempFolder temp;
  for (const Case& c : cases) {
    std::string file = temp.Write("目录.ini", c.before);
    // Values go in as UTF-8 program text and are stored in the file's own encoding, or as raw
    // bytes when the file is UTF-8.
    EXPECT_TRUE(WriteProfileText(file, "配置", "路径", c.value)) << c.name;
    EXPECT_EQ(ReadWholeFile(file), c.after) << c.name;
    // Reading converts back, so the value compares equal whatever encoding the file holds.
    EXPECT_EQ(ReadProfileText(file, "配置", "路径"), c.value) << c.name;
  }
}

TEST(WriteProfileText, RefusesAValueTheFileCannotHold) {
  // Each case asks for bytes the file's encoding cannot carry, or gives a UTF-16 file with a
  // dangling byte; none may change the file.
  ExpectRefusals({
      {"GBK and a name that is not UTF-8", kGbkFile, "/mnt/\xFF"},
      {"GBK and a character GBK lacks", kGbkFile, "/\xF0\x9F\x98\x80"},
      {"UTF-16 and a name that is not UTF-8", Utf16("[配置]\r\n路径=/old\r\n", true),
       "/mnt/\xB8\xE8"},
      {"UTF-16 of an odd length", Utf16("[配置]\r\n路径=/old\r\n", false) + "\x01", "/new"},
  });
}

TEST(WriteProfileText, KeepsTheOwnerGroupAndModeOfTheFile) {
  // chown to another owner needs root, so the whole test is skipped for ordinary users.
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  const std::string before = "[配置]\r\n路径=/old\r\n", after = "[配置]\r\n路径=/new\r\n";
  struct Case {
    const char* name;
    uid_t owner;
    mode_t mode, folder_mode;
    bool as_nobody, written;
  } cases[] = {
      {"root keeps another user's file", 65534, 0640, 0755, false, true},
      {"root keeps a mode for the owner alone", 0, 0600, 0755, false, true},
      {"root writes no file that nobody may write", 0, 0444, 0755, false, false},
      {"root writes no file without a write bit", 65534, 0555, 0755, false, false},
      {"a user does not replace a file they may not write", 0, 0644, 0777, true, false},
      {"a user who may write another's file keeps its owner", 0, 0666, 0777, true, true},
  };
  for (const Case& c : cases) {
    TempFolder temp;
    std::string file = temp.Write("目录.ini", before);
    chown(file.c_str(), c.owner, c.owner);
    chmod(file.c_str(), c.mode);
    // The as_nobody cases use a 0777 folder, so creating a replacement file would be allowed; only
    // the file's own permission decides.
    chmod(temp.Path().c_str(), c.folder_mode);
    // The expected state is the file as it was; only its bytes change, and only when the write
    // should succeed.
    FileState expected = StateOf(file);
    if (c.written) expected.bytes = after;
    auto write = [&] { return WriteProfileText(file, "配置", "路径", "/new") ? 1 : 0; };
    EXPECT_EQ(c.as_nobody ? RunAsNobody(write) : write(), c.written ? 1 : 0) << c.name;
    EXPECT_EQ(StateOf(file), expected) << c.name;
    // Only the profile itself may remain in the folder: no temporary or backup file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.Path()), {}), 1) << c.name;
  }
}

TEST(WriteProfileText, UpdatesAFileInAFolderThatTakesNoNewFile) {
  const std::string other = "[other]\r\nkeep=1\r\n";
  struct Case {
    const char* name;
    std::string before, value, after;
  } cases[] = {
      {"grows", "[配置]\r\n路径=/a\r\n" + other, "/" + std::string(300, 'b'),
       "[配置]\r\n路径=/" + std::string(300, 'b') + "\r\n" + other},
      {"shrinks", "[配置]\r\n路径=/" + std::string(300, 'a') + "\r\n" + other, "/b",
       "[配置]\r\n路径=/b\r\n" + other},
      {"gets the section", other, "/c", other + "[配置]\r\n路径=/c\r\n"},
  };
  for (const Case& c : cases) {
    TempFolder temp;
    std::string file = temp.Write("目录.ini", c.before);
    chown(file.c_str(), 65534, 65534);
    chmod(file.c_str(), 0644);
    // A 0555 folder accepts no new file, so the file, owned by 65534 who runs the writer, can only
    // be updated in place; the "shrinks" case checks that its end is cut off.
    chmod(temp.Path().c_str(), 0555);
    EXPECT_EQ(RunAsNobody([&] { return WriteProfileText(file, "配置", "路径", c.value) ? 0 : 1; }),
              0)
        << c.name;
    // Owner, group and mode survive the update in place.
    EXPECT_EQ(StateOf(file), (FileState{c.after, 65534, 65534, 0644})) << c.name;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.Path()), {}), 1) << c.name;
  }
}

TEST(WriteProfileText, AnUpdateInPlaceThatFindsNoRoomChangesNothing) {
  const std::string before = "[配置]\r\n路径=/old\r\n[other]\r\nkeep=1\r\n";
  TempFolder temp;
  std::string file = temp.Write("目录.ini", before);
  chown(file.c_str(), 65534, 65534);
  // The folder takes no new file, so this write can only happen in place.
  chmod(temp.Path().c_str(), 0555);
  // A file size limit stands for a full disk.
  EXPECT_EQ(RunAsNobody([&] {
              signal(SIGXFSZ, SIG_IGN);
              rlimit limit{4096, 4096};
              setrlimit(RLIMIT_FSIZE, &limit);
              return WriteProfileText(file, "配置", "路径", std::string(10000, 'x')) ? 1 : 0;
            }),
            0);
  // The refused write in place must not leave a partly written file.
  EXPECT_EQ(ReadWholeFile(file), before);
}

TEST(WriteProfileText, AnUpdateInPlaceOnAFullDiskChangesNothing) {
  TempFolder temp;
  std::string disk = temp.Folder("disk");
  // The folder must be searchable by others so the unprivileged writer can reach the mounted disk
  // inside it.
  chmod(temp.Path().c_str(), 0755);
  const std::string before = "[配置]\r\n路径=/old\r\n[other]\r\nkeep=1\r\n";
  constexpr int kNoDisk = 77;
  // A small disk of its own, in a mount namespace that ends with the child.
  int result = RunInChild([&] {
    // A private mount namespace keeps the tmpfs mount from spreading to the parent's namespace; it
    // disappears when the child exits.
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0)
      return kNoDisk;
    std::string file = disk + "/目录.ini";
    std::ofstream(file, std::ios::binary) << before;
    chown(file.c_str(), 65534, 65534);
    // Blocks are written and flushed until one fails, which leaves the 64 KiB disk full.
    std::ofstream filler(disk + "/filler", std::ios::binary);
    std::string block(4096, 'f');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) filler.flush();
    // setgid must come before setuid, because after giving up root the process may no longer
    // change its group.
    if (setgid(65534) != 0 || setuid(65534) != 0) return 3;
    if (WriteProfileText(file, "配置", "路径", std::string(8000, 'x'))) return 1;
    // The child returns 0 when the write is refused and the file is unchanged, 1 when the write
    // succeeded, 2 when the file changed, 3 when dropping privileges failed, and kNoDisk when no
    // tmpfs could be set up.
    return ReadWholeFile(file) == before ? 0 : 2;
  });
  if (result == kNoDisk) GTEST_SKIP() << "no tmpfs can be mounted here";
  EXPECT_EQ(result, 0);
}

TEST(WriteProfileText, TwoProgramsWritingAtOnceLeaveOneValidFile) {
  const std::string other = "[other]\r\nkeep=1\r\n";
  const char* const values[] = {"/first", "/second/and/longer"};
  // One run replaces the file as a whole; in the other a 0555 folder forces every write to happen
  // in place.
  for (bool in_place : {false, true}) {
    TempFolder temp;
    std::string file = temp.Write("目录.ini", other);
    if (in_place) {
      chown(file.c_str(), 65534, 65534);
      chmod(temp.Path().c_str(), 0555);
    }
    // Writing in place, a writer waits a moment for the other; should the machine hold the other up
    // longer, it gives up that time.
    auto writer = [&](const char* value) {
      // The value is captured by copy because the returned lambda outlives the call that made it;
      // file and in_place live for the whole loop body.
      return [&, value] {
        if (in_place && (setgid(65534) != 0 || setuid(65534) != 0)) return 3;
        int written = 0;
        for (int i = 0; i < 200; ++i) written += WriteProfileText(file, "配置", "路径", value);
        // Replacing the file must succeed 200 times; in place, at least one write must succeed.
        return written == 200 || (in_place && written > 0) ? 0 : 1;
      };
    };
    pid_t first = fork();
    // _exit ends the forked child without running exit handlers or test-framework teardown that
    // belong to the parent.
    if (first == 0) _exit(writer(values[0])());
    int second = RunInChild(writer(values[1]));
    int status = 0;
    waitpid(first, &status, 0);
    EXPECT_EQ(second, 0) << in_place;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << in_place;
    std::string bytes = ReadWholeFile(file);
    // Whatever the interleaving, the file must hold exactly one writer's complete result.
    EXPECT_TRUE(bytes == other + "[配置]\r\n路径=" + values[0] + "\r\n" ||
                bytes == other + "[配置]\r\n路径=" + values[1] + "\r\n")
        << in_place << ": " << bytes;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.Path()), {}), 1) << in_place;
  }
}

TEST(ProfileLocation, AProgramFolderTheUserCannotWriteSendsTheFileToTheConfigurationFolder) {
  TempFolder program, config;
  // The program folder is closed to other users, and the configuration home is open so nobody can
  // create the program's subfolder there.
  chmod(program.Path().c_str(), 0755);
  chmod(config.Path().c_str(), 0777);
  files::UseProgramDirectory(program.Path());
  setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
  QCoreApplication::setApplicationName(QStringLiteral("TazmelMP3播放器"));
  // The program names its profile with backslashes.
  std::string beside = Backslashed(program / "目录.ini");
  std::string redirected = config / "TazmelMP3播放器/目录.ini";
  // Writable (root may write anywhere): beside the program.
  if (geteuid() == 0) {
    EXPECT_EQ(ProfileLocation(QByteArray::fromStdString(program / "目录.ini")).toStdString(),
              program / "目录.ini");
  }
  EXPECT_EQ(RunAsNobody([&] {
              if (!WriteProfileText(beside, "配置", "路径", "/mine")) return 1;
              return ReadProfileText(beside, "配置", "路径") == "/mine" ? 0 : 2;
            }),
            0);
  // The write made as nobody landed in the configuration folder, under a subfolder named after the
  // application.
  EXPECT_EQ(ReadProfileText(redirected, "配置", "路径"), "/mine");
  EXPECT_FALSE(std::filesystem::exists(program / "目录.ini"));
  // A file already beside the program stays in use there.
  program.Write("目录.ini", "[配置]\r\n路径=/portable\r\n");
  // Once a profile exists beside the program, reads use it even for a user who cannot write there.
  EXPECT_EQ(
      RunAsNobody([&] { return ReadProfileText(beside, "配置", "路径") == "/portable" ? 0 : 1; }),
      0);
  // Resetting the program folder keeps later tests from inheriting this one.
  files::UseProgramDirectory("");
}

TEST(ProfileLocation, AnInstalledProgramKeepsItsSettingsPerUserAndABuildFolderBesideItself) {
  TempFolder config, build;
  setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
  QCoreApplication::setApplicationName(QStringLiteral("TazmelMP3播放器"));
  std::string user_file = config / "TazmelMP3播放器/目录.ini";
  struct Case {
    std::string program_folder, expected;
  } cases[] = {
      {"/usr/bin", user_file},
      {"/usr/local/bin", user_file},
      {build.Path(), build / "目录.ini"},
  };
  // The system program folders send the profile to the user's configuration folder; any other
  // folder keeps it beside the program.
  for (const Case& c : cases) {
    files::UseProgramDirectory(c.program_folder);
    EXPECT_EQ(
        ProfileLocation(QByteArray::fromStdString(c.program_folder + "/目录.ini")).toStdString(),
        c.expected)
        << c.program_folder;
  }
  files::UseProgramDirectory("");
}
