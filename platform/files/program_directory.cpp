#include "platform/files/program_directory.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <vector>

#include "platform/files/native_path.h"

namespace {
Text& Directory() {
  static Text directory;  // user-interface thread; written once
  return directory;
}

// The program file's path as the file system spells it: the toolkit's own answer holds it as
// Unicode, which loses the bytes of a folder name that is not UTF-8 (a GBK name, say).
QByteArray ProgramFilePath() {
  std::vector<char> buffer(4096);
  ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (length > 0 && static_cast<size_t>(length) < buffer.size())
    return QByteArray(buffer.data(), length);
  return QFile::encodeName(QCoreApplication::applicationFilePath());
}

}  // namespace

Text ProgramDirectory() { return Directory(); }

namespace files {
void ComputeProgramDirectory() {
  QByteArray path = ProgramFilePath();
  qsizetype cut = path.lastIndexOf('/');
  QByteArray directory = cut < 0 ? QByteArray() : path.left(cut);
  Directory() =
      ProgramText(std::string_view(directory.constData(), static_cast<size_t>(directory.size())));
  if (chdir(directory.isEmpty() ? "/" : directory.constData()) != 0) {
    // The directory was taken from the running program's own path; if it cannot be entered the
    // program still runs, with relative paths meaning what they meant before.
  }
}
void UseProgramDirectory(const Text& directory) { Directory() = directory; }
}  // namespace files
