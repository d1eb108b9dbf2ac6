// Giving memory back: the resident pages of read-only maps of font files, and of a library's
// unchanged read-only maps, are unmapped and read back unchanged, other maps keep theirs, and the
// event loop does it on its own once it waits after more file pages became resident.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QEventLoop>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/memory/internal/font_file_pages.h"
#include "platform/memory/internal/heap.h"
#include "platform/memory/internal/library_pages.h"
#include "platform/memory/internal/resident_size.h"
#include "platform/toolkit/internal/idle_memory_release.h"
#include "tests/support/qt_helpers.h"
#include "tests/support/temp_folder.h"

namespace {

using testing_support::TempFolder;

// The resident KiB of the map that starts at `at`, as /proc/self/smaps tells; -1 when not found.
long ResidentKib(const void* at) {
  char start[32];
  std::snprintf(start, sizeof start, "%lx-", reinterpret_cast<unsigned long>(at));
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool in_map = false;
  while (std::getline(smaps, line)) {
    if (line.rfind(start, 0) == 0) {
      in_map = true;
    } else if (in_map && line.rfind("Rss:", 0) == 0) {
      return std::stol(line.substr(4));
    }
  }
  return -1;
}

std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 4096) & 0xff);
  return bytes;
}

// A file mapped whole, as FreeType maps a font; unmapped at the end.
class MappedFile {
 public:
  MappedFile(const std::string& path, int protection) {
    int fd = open(path.c_str(), protection & PROT_WRITE ? O_RDWR : O_RDONLY);
    size_ = static_cast<size_t>(lseek(fd, 0, SEEK_END));
    at_ = static_cast<char*>(mmap(nullptr, size_, protection, MAP_PRIVATE, fd, 0));
    close(fd);
  }
  ~MappedFile() { munmap(at_, size_); }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  char* Bytes() const { return at_; }
  std::string Read() const {
    std::string copy(size_, '\0');
    std::memcpy(copy.data(), at_, size_);
    return copy;
  }
  long Resident() const { return ResidentKib(at_); }

 private:
  char* at_ = nullptr;
  size_t size_ = 0;
};

constexpr size_t kFontSize = 1024 * 1024;

TEST(FontFilePages, ReadOnlyMapsOfFontFilesAreUnmappedAndReadBackUnchanged) {
  TempFolder folder;
  std::string bytes = Pattern(kFontSize);
  for (const char* name : {"face.ttf", "faces.ttc", "face.otf", "fontconfig/0123-le64.cache-9"}) {
    MappedFile font(folder.Write(name, bytes), PROT_READ);
    ASSERT_EQ(font.Read(), bytes) << name;
    ASSERT_GT(font.Resident(), 0) << name;
    memory::ReleaseFontFilePages();
    EXPECT_EQ(font.Resident(), 0) << name;
    EXPECT_EQ(font.Read(), bytes) << name;
  }
}

TEST(FontFilePages, OtherMapsAndWrittenPagesAreKept) {
  TempFolder folder;
  std::string bytes = Pattern(kFontSize);
  MappedFile other(folder.Write("notes.dat", bytes), PROT_READ);
  MappedFile cache(folder.Write("other/0123-le64.cache-9", bytes), PROT_READ);  // not fontconfig's
  MappedFile written(folder.Write("written.ttf", bytes), PROT_READ | PROT_WRITE);
  ASSERT_EQ(other.Read(), bytes);
  ASSERT_EQ(cache.Read(), bytes);
  written.Bytes()[5000] = 'x';
  long other_before = other.Resident(), cache_before = cache.Resident();
  ASSERT_GT(other_before, 0);
  memory::ReleaseFontFilePages();
  EXPECT_EQ(other.Resident(), other_before);
  EXPECT_EQ(cache.Resident(), cache_before);
  EXPECT_EQ(written.Bytes()[5000], 'x');  // a page of its own, never lost
  EXPECT_EQ(written.Bytes()[5001], bytes[5001]);
}

TEST(LibraryPages, TheLibrarysUnchangedReadOnlyMapsAreUnmappedAndReadBackUnchanged) {
  TempFolder folder;
  std::string bytes = Pattern(kFontSize);
  MappedFile library(folder.Write("libsorting.so.72.1", bytes), PROT_READ);
  ASSERT_EQ(library.Read(), bytes);
  ASSERT_GT(library.Resident(), 0);
  memory::ReleaseLibraryPages("libsorting");
  EXPECT_EQ(library.Resident(), 0);
  EXPECT_EQ(library.Read(), bytes);
}

// A library's relocated part is a read-only map whose pages the loader wrote: they are the
// process's own and must stay, as must other files' maps.
TEST(LibraryPages, RelocatedMapsAndOtherFilesAreKept) {
  TempFolder folder;
  std::string bytes = Pattern(kFontSize);
  MappedFile relocated(folder.Write("libsorting.so.72.1", bytes), PROT_READ | PROT_WRITE);
  relocated.Bytes()[5000] = 'x';
  ASSERT_EQ(mprotect(relocated.Bytes(), kFontSize, PROT_READ), 0);
  MappedFile other(folder.Write("libother.so", bytes), PROT_READ);
  ASSERT_EQ(other.Read(), bytes);
  long other_before = other.Resident();
  ASSERT_GT(other_before, 0);
  memory::ReleaseLibraryPages("libsorting");
  EXPECT_EQ(relocated.Bytes()[5000], 'x');
  EXPECT_EQ(other.Resident(), other_before);
}

TEST(ResidentSize, CountsTheFilePagesRead) {
  TempFolder folder;
  MappedFile file(folder.Write("counted.dat", Pattern(4 * kFontSize)), PROT_READ);
  size_t before = memory::ResidentFileBytes();
  ASSERT_GT(before, 0u);
  file.Read();
  EXPECT_GE(memory::ResidentFileBytes(), before + 3 * kFontSize);
}

long StatusKib(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
  return -1;
}

void* Touched(size_t size) {
  auto* block = static_cast<volatile char*>(std::malloc(size));
  for (size_t i = 0; i < size; i += 4096) block[i] = 1;
  return const_cast<char*>(block);
}

// A sanitizer's allocator stands in for glibc's heap: there is nothing of glibc's to look at.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kGlibcHeap = false;
#else
constexpr bool kGlibcHeap = true;
#endif

// In a fresh process (a death test's child), whose heap has no big free space yet: after a big
// picture was freed, is a block of half a MiB given pages of its own? Exits with 0 if so.
[[noreturn]] void BigBlockAfterABigPicture(bool keep_heap_small) {
  if (keep_heap_small) memory::KeepHeapSmall();
  std::free(Touched(8 * kFontSize));
  size_t before = mallinfo2().hblkhd;
  void* block = Touched(kFontSize / 2);
  bool own_pages = mallinfo2().hblkhd >= before + kFontSize / 2;
  std::free(block);
  std::exit(own_pages ? 0 : 1);
}

TEST(Heap, ABigPictureFreedLeavesLaterBigBlocksOnPagesOfTheirOwn) {
  if (!kGlibcHeap) GTEST_SKIP() << "not glibc's heap";
  EXPECT_EXIT(BigBlockAfterABigPicture(true), testing::ExitedWithCode(0), "");
  // Left to itself, glibc would have put that block on the heap.
  EXPECT_EXIT(BigBlockAfterABigPicture(false), testing::ExitedWithCode(1), "");
}

TEST(Heap, FreedPagesInsideTheHeapGoBack) {
  if (!kGlibcHeap) GTEST_SKIP() << "not glibc's heap";
  std::vector<void*> blocks;
  blocks.reserve(20000);
  for (int i = 0; i < 20000; ++i) blocks.push_back(Touched(1000));
  long full = StatusKib("RssAnon:");
  // All but the last: the heap's top stays in use, so only a release gives the pages back.
  for (size_t i = 0; i + 1 < blocks.size(); ++i) std::free(blocks[i]);
  memory::ReleaseFreedHeap();
  EXPECT_LT(StatusKib("RssAnon:"), full - 10 * 1024);
  std::free(blocks.back());
}

// Runs the thread's event loop, which waits between events, until the condition holds.
bool LoopUntil(const std::function<bool()>& condition, int milliseconds = 60000) {
  QEventLoop loop;
  QTimer check;
  QObject::connect(&check, &QTimer::timeout, &loop, [&] {
    if (condition()) loop.quit();
  });
  check.start(20);
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  if (!condition()) loop.exec();
  return condition();
}

TEST(IdleMemoryRelease, TheLoopReleasesFontPagesOnceMoreWereRead) {
  testing_support::EnsureApplication();
  toolkit::ReleaseMemoryWhenIdle();
  toolkit::ReleaseMemoryWhenIdle();  // a repeat changes nothing
  TempFolder folder;
  std::string bytes = Pattern(4 * kFontSize);
  MappedFile first(folder.Write("first.ttf", bytes), PROT_READ);
  first.Read();
  EXPECT_TRUE(LoopUntil([&] { return first.Resident() == 0; }));
  // Read again: more than half a MiB came back, so the next wait releases it once more.
  MappedFile second(folder.Write("second.ttf", bytes), PROT_READ);
  EXPECT_EQ(second.Read(), bytes);
  EXPECT_EQ(first.Read(), bytes);
  EXPECT_TRUE(LoopUntil([&] { return first.Resident() == 0 && second.Resident() == 0; }));
}

}  // namespace
