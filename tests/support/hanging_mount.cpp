// A file system holding one song, "x.mp3", that keeps whoever looks at the song waiting for
// 20 s, as a network mount whose server has gone away does. The folder itself lists at once.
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
  if (std::strcmp(path, "/x.mp3") != 0) return -ENOENT;
  sleep(20);
  info->st_mode = S_IFREG | 0644;
  info->st_nlink = 1;
  return 0;
}

int ReadDir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags) {
  if (std::strcmp(path, "/") != 0) return -ENOENT;
  for (const char* name : {".", "..", "x.mp3"}) fill(buffer, name, nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  fuse_operations operations{};
  operations.getattr = GetAttr;
  operations.readdir = ReadDir;
  char* args[] = {argv[0], const_cast<char*>("-f"), argv[1], nullptr};
  return fuse_main(3, args, &operations, nullptr);
}
