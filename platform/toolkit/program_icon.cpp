#include "platform/toolkit/program_icon.h"

#include <QByteArray>
#include <QFile>

#include "platform/program_resources.h"

std::string_view ProgramIcon() {
  // Read once, when the program's resources name it; user-interface thread.
  static QByteArray bytes;
  if (bytes.isEmpty()) {
    QFile file(QString::fromUtf8(CurrentResources().icon));
    if (file.open(QIODevice::ReadOnly)) bytes = file.readAll();
  }
  return std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()));
}
