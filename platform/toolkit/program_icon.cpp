#include "platform/toolkit/program_icon.h"

#include <QByteArray>
#include <QFile>

#include "platform/program_resources.h"

std::string_view ProgramIcon() {
  static const QByteArray bytes = [] {
    QFile file(QString::fromUtf8(CurrentResources().icon));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }();
  return std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()));
}
