#include "platform/files/program_directory.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QFile>

#include "platform/files/native_path.h"

namespace {
Text& Directory() {
  static Text directory;  // user-interface thread; written once
  return directory;
}
}  // namespace

Text ProgramDirectory() { return Directory(); }

namespace files {
void ComputeProgramDirectory() {
  QByteArray path = QFile::encodeName(QCoreApplication::applicationFilePath());
  qsizetype cut = path.lastIndexOf('/');
  QByteArray directory = cut < 0 ? QByteArray() : path.left(cut);
  Directory() = ProgramText(std::string_view(directory.constData(), static_cast<size_t>(directory.size())));
  if (chdir(directory.isEmpty() ? "/" : directory.constData()) != 0) {
    // The directory was taken from the running program's own path; if it cannot be entered the
    // program still runs, with relative paths meaning what they meant before.
  }
}
void UseProgramDirectory(const Text& directory) { Directory() = directory; }
}  // namespace files
