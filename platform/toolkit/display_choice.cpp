#include "platform/toolkit/internal/display_choice.h"

#include <QByteArray>
#include <QtGlobal>

namespace toolkit {

X11WhereThereIsOne::X11WhereThereIsOne() {
  if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) return;
  if (qEnvironmentVariableIsEmpty("DISPLAY") || qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
    return;
  // Wayland second: an X server named but gone still leaves the session's own display.
  chosen_ = qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("xcb;wayland"));
}

X11WhereThereIsOne::~X11WhereThereIsOne() {
  if (chosen_) qunsetenv("QT_QPA_PLATFORM");
}

}  // namespace toolkit
