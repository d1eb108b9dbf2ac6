// A song's file as the playback and the tag reader read it: whole reads wherever the file has
// the bytes, short ones at its end, and none once the playback's stop flag is set.
#include "platform/audio/internal/file_source.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "platform/audio/internal/song_tags.h"
#include "tests/support/temp_folder.h"

namespace {

using audio::FileSource;
using testing_support::TempFolder;

std::string ReadAt(const FileSource& source, uint64_t offset, size_t length) {
  std::string bytes(length, '\0');
  bytes.resize(source.Read(offset, reinterpret_cast<uint8_t*>(bytes.data()), length));
  return bytes;
}

TEST(FileSource, ReadsTheFileUntilThePlaybackStops) {
  TempFolder folder;
  const std::string bytes = "ID3 and then some bytes of sound";
  const int fd = open(folder.Write("song.mp3", bytes).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  std::atomic<bool> stop = false;
  const FileSource source(fd, &stop);
  EXPECT_EQ(source.Size(), bytes.size());
  EXPECT_EQ(ReadAt(source, 4, 3), "and");
  EXPECT_EQ(ReadAt(source, bytes.size() - 5, 100), "sound");  // short at the end
  EXPECT_EQ(ReadAt(source, bytes.size() + 10, 4), "");
  EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 0);  // the file's own offset stays
  stop = true;
  EXPECT_EQ(ReadAt(source, 0, 3), "");
  EXPECT_EQ(audio::ReadSongTags(source), audio::SongTags());
  close(fd);
}

}  // namespace
