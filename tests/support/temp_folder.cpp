/*
 * Gives a test a private folder made by mkdtemp under the system temp directory. It creates files
 * and subfolders inside it on demand and removes it with everything in it on destruction. Two free
 * helpers read a whole file and turn slashes into backslashes.
 */
#include "tests/support/temp_folder.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace testing_support {

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tazmel-test.XXXXXX").string();
  // mkdtemp fills in the X's in place through data(), so pattern becomes the new folder's path; on
  // failure path_ is empty.
  path_ = mkdtemp(pattern.data()) ? pattern : std::string();
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // Owner permissions are added back to the folder itself first, since a test may have taken them
  // away and remove_all would then fail.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::string TempFolder::Write(std::string_view name, std::string_view bytes) const {
  std::string path = *this / name;
  // The name may hold subfolders, and they are made first.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  // The bytes are written raw, replacing any file of that name.
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

std::string TempFolder::Folder(std::string_view name) const {
  std::string path = *this / name;
  std::filesystem::create_directories(path);
  return path;
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  // A file that cannot be opened gives an empty string.
  all << in.rdbuf();
  return all.str();
}

std::string Backslashed(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

}  // namespace testing_support
