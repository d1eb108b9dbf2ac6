#include "platform/toolkit/internal/accessible_roles.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include "platform/toolkit/internal/label_widgets.h"
#include "platform/toolkit/internal/window_widget.h"

namespace toolkit {
namespace {

QAccessibleInterface* RoleOf(const QString&, QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  if (!widget) return nullptr;
  // The window and labels carry no metadata of their own: they are told apart by their kind.
  if (dynamic_cast<WindowWidget*>(widget))
    return new QAccessibleWidget(widget, QAccessible::Window);
  if (dynamic_cast<TransLabelWidget*>(widget))
    return new QAccessibleWidget(widget, QAccessible::StaticText);
  if (dynamic_cast<LabelWidget*>(widget))
    return new QAccessibleWidget(widget, QAccessible::Graphic);
  return nullptr;
}

}  // namespace

void InstallAccessibleRoles() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  QAccessible::installFactory(RoleOf);
}

}  // namespace toolkit
