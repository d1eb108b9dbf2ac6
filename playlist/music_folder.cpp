#include "playlist/music_folder.h"

#include "platform/files/native_path.h"
#include "platform/files/profile_file.h"
#include "platform/files/program_directory.h"
#include "playlist/playlist_texts.h"

namespace {
Text ConfigurationPath() { return JoinText({ProgramDirectory(), "\\目录.ini"}); }
}  // namespace

// The file holds the folder as the file system spells it, a backslash in a name included.
void ReadMusicFolder() {
  MusicFolder = ProgramText(ReadProfileText(ConfigurationPath(), "配置", "路径"));
}

void StoreMusicFolder(std::string_view folder) {
  WriteProfileText(ConfigurationPath(), "配置", "路径", NameBytes(folder));
}
