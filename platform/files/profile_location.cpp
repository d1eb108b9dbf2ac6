/*
 * Settles where a program's profile file lives. A path that names a missing file directly in the
 * program's own folder is moved to the user's configuration folder when that folder cannot be
 * written or is one where installed programs lie. Any other path, or a path with no slash, comes
 * back unchanged.
 */
#include "platform/files/internal/profile_location.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include "platform/files/native_path.h"
#include "platform/files/program_directory.h"

#ifndef TAZMEL_INSTALL_BINDIR
#define TAZMEL_INSTALL_BINDIR "/usr/local/bin"
#endif

namespace {
// Folders where an installed program lies: its settings belong to the user, not beside it,
// even for a user who may write there.
bool InstalledProgramFolder(const QByteArray& folder) {
  static const char* const kSystem[] = {"/usr/bin",   "/usr/local/bin",   "/bin",
                                        "/usr/games", "/usr/local/games", TAZMEL_INSTALL_BINDIR};
  for (const char* system : kSystem)
    if (folder == system) return true;
  return false;
}
}  // namespace

QByteArray ProfileLocation(const QByteArray& native) {
  qsizetype cut = native.lastIndexOf('/');
  if (cut < 0) return native;
  QByteArray folder = native.left(cut);
  QByteArray program_folder = QByteArray::fromStdString(NativePath(ProgramDirectory()));
  if (folder != program_folder) return native;
  // A file already beside the program is used there, even in a system folder.
  if (access(native.constData(), F_OK) == 0) return native;
  bool writable = access(folder.isEmpty() ? "/" : folder.constData(), W_OK) == 0;
  if (writable && !InstalledProgramFolder(folder)) return native;
  QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
  if (config.isEmpty()) return native;
  // The cut keeps its slash, so "/usr/bin/x.ini" becomes the configuration folder followed by
  // "/x.ini".
  return QFile::encodeName(config) + native.mid(cut);
}
