/*
 * Fills the playlist from a folder's .mp3 files, listing each with its own folder: LoadPlaylist
 * reads the stored music folder, while AddCommand reads a picked folder and stores it.
 */
#include "playlist/playlist.h"

#include "platform/files/file_search.h"
#include "platform/toolkit/folder_picker.h"
#include "playlist/music_folder.h"
#include "playlist/playlist_texts.h"
#include "ui/main_window.h"

namespace {
void AddSong(std::string_view name, std::string_view folder) {
  toolkit::ListBox& list = MainWindow().列表框1;
  // AddItem's result names the new item, so the folder goes onto that item.
  list.SetItemFolder(list.AddItem(name), folder);
}
}  // namespace

void LoadPlaylist() {
  SearchHandle handle;
  FoundFileName = FindFile(JoinText({MusicFolder, "\\*.mp3"}), handle);
  // An empty name ends the search; later calls pass an empty pattern to continue the same handle.
  while (CompareText(FoundFileName, "") != 0) {
    AddSong(FoundFileName, MusicFolder);
    FoundFileName = FindFile("", handle);
  }
  CloseFind(handle);
}

void AddCommand() {
  Text folder = BrowseForFolder("寻找MP3文件");
  if (folder.empty()) return;  // cancelled: nothing searched, nothing stored
  SearchHandle handle;
  Text name = FindFile(JoinText({folder, "\\*.mp3"}), handle);
  // Stored even when the folder holds no .mp3 file.
  StoreMusicFolder(folder);
  while (CompareText(name, "") != 0) {
    AddSong(name, folder);
    name = FindFile("", handle);
  }
  CloseFind(handle);
}
