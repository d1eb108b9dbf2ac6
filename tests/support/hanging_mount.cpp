// A file system of two songs that keep whoever uses them waiting for 20 s, as a network mount
// whose server has gone away does: "x.mp3" whoever looks it up, "slow.mp3" whoever reads it.
// The folder itself lists at once.
// Usage: hanging_mount MOUNTPOINT (stays in the foreground until unmounted or signalled).
#define FUSE_USE_VERSION 31
#include <fuse.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>

namespace {

int GetAttr(const char* path, struct stat* info, fuse_file_info*) {
  std::memset(info, 0, sizeof *info);
  if (std::strcmp(path, "/") == 0) {
    info->st_mode = S_IFDIR | 0755;
    info->st_nlink = 2;
    return 0;
  }
  bool slow = std::strcmp(path, "/slow.mp3") == 0;
  if (!slow && std::strcmp(path, "/x.mp3") != 0) return -ENOENT;
  if (!slow) sleep(20);
  info->st_mode = S_IFREG | 0644;
  info->st_nlink = 1;
  info->st_size = slow ? 1 << 20 : 0;
  return 0;
}

int Read(const char*, char* buffer, size_t size, off_t, fuse_file_info*) {
  sleep(20);
  std::memset(buffer, 0, size);
  return static_cast<int>(size);
}

int ReadDir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*,
            fuse_readdir_flags) {
  if (std::strcmp(path, "/") != 0) return -ENOENT;
  for (const char* name : {".", "..", "x.mp3", "slow.mp3"})
    fill(buffer, name, nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  fuse_operations operations{};
  operations.getattr = GetAttr;
  operations.readdir = ReadDir;
  operations.read = Read;
  char* args[] = {argv[0], const_cast<char*>("-f"), argv[1], nullptr};
  return fuse_main(3, args, &operations, nullptr);
}
