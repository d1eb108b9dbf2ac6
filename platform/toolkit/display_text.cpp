/*
 * Converts program text into the QString a widget shows, read as a name from the disk.
 */
#include "platform/toolkit/internal/display_text.h"

#include "platform/files/native_path.h"
#include "platform/text_encoding.h"

QString DisplayText(std::string_view text) {
  return QString::fromStdString(ShownText(NameBytes(text)));
}
