/*
 * Gives Qt's accessibility layer the program's own interfaces for its window, radios, radio groups
 * and labels; RoleOf picks one by the object's dynamic type and returns nullptr for every other
 * object, so Qt's defaults serve those. The window folds each grouped radio into its group in its
 * child list, the group reports the radios as its children and a rect spanning them, and a grouped
 * radio names the group as its parent, so a reader walks window, group, radio.
 * InstallAccessibleRoles registers the factory.
 */
#include "platform/toolkit/internal/accessible_roles.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <algorithm>
#include <vector>

#include "platform/toolkit/internal/label_widgets.h"
#include "platform/toolkit/internal/radio_widgets.h"
#include "platform/toolkit/internal/window_widget.h"

namespace toolkit {
namespace {

// The window: its children as Qt lists them, but the radios stand in their group, which takes the
// place of the first of them.
class WindowAccessible : public QAccessibleWidget {
 public:
  explicit WindowAccessible(QWidget* window) : QAccessibleWidget(window, QAccessible::Window) {}
  // Recomputed on each call from Qt's own list, so the count always matches what child() and
  // indexOfChild() see at that moment.
  int childCount() const override { return static_cast<int>(Children().size()); }
  QAccessibleInterface* child(int index) const override {
    std::vector<QObject*> children = Children();
    return index >= 0 && index < static_cast<int>(children.size())
               ? QAccessible::queryAccessibleInterface(children[index])
               : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    std::vector<QObject*> children = Children();
    // A grouped radio's own object is not in this list, so its index here is -1; it is reached
    // through its group instead.
    auto found = std::find(children.begin(), children.end(), child ? child->object() : nullptr);
    return found == children.end() ? -1 : static_cast<int>(found - children.begin());
  }

 private:
  // Walks Qt's children in order, puts a grouped radio's group in its place and drops repeats.
  // Example: label, radio A, radio B, button (A and B in one group) become label, group, button, a
  // count of 3 with the group at index 1. Children without an object are skipped.
  std::vector<QObject*> Children() const {
    std::vector<QObject*> children;
    for (int i = 0; i < QAccessibleWidget::childCount(); ++i) {
      QAccessibleInterface* child = QAccessibleWidget::child(i);
      QObject* object = child ? child->object() : nullptr;
      auto* radio = dynamic_cast<RadioWidget*>(object);
      if (radio && radio->Group()) object = radio->Group();
      if (object && std::find(children.begin(), children.end(), object) == children.end())
        children.push_back(object);
    }
    return children;
  }
};

// A radio looks like a push button, but is one of a group to choose from: a radio button. A
// reader's press or toggle clicks it, as the user does, so the checked one stays checked.
class RadioAccessible : public QAccessibleWidget {
 public:
  explicit RadioAccessible(RadioWidget* radio)
      : QAccessibleWidget(radio, QAccessible::RadioButton) {}
  // Starts from the base state and sets only these flags: always checkable, checked as the button
  // is, and pressed while it is held down.
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.checkable = true;
    state.checked = Radio()->isChecked();
    state.pressed = Radio()->isDown();
    return state;
  }
  QString text(QAccessible::Text kind) const override {
    // Without an accessible name set on the widget, the button's caption names it.
    if (kind == QAccessible::Name && widget()->accessibleName().isEmpty()) return Radio()->text();
    return QAccessibleWidget::text(kind);
  }
  QAccessibleInterface* parent() const override {
    // Keeps the tree consistent with the group's child list; a radio without a group falls back to
    // the widget's own parent.
    if (RadioGroup* group = Radio()->Group()) return QAccessible::queryAccessibleInterface(group);
    return QAccessibleWidget::parent();
  }
  QStringList actionNames() const override {
    QStringList names;
    // Press and toggle are offered only while enabled, ahead of the base class's actions.
    if (widget()->isEnabled()) names << pressAction() << toggleAction();
    return names + QAccessibleWidget::actionNames();
  }
  void doAction(const QString& action) override {
    if (action == pressAction() || action == toggleAction()) {
      // click() toggles the checkable button and emits clicked, and RadioGroup::Join's handler
      // then checks this radio and unchecks the rest, so toggling an already checked radio leaves
      // it checked.
      if (widget()->isEnabled()) Radio()->click();
    } else {
      QAccessibleWidget::doAction(action);
    }
  }

 private:
  // Holds because the constructor takes only a RadioWidget.
  RadioWidget* Radio() const { return static_cast<RadioWidget*>(widget()); }
};

// The window's radios, as one group a reader names; it covers them all on the screen.
class RadioGroupAccessible : public QAccessibleObject {
 public:
  // The group is a plain QObject, not a widget, so it builds on QAccessibleObject and supplies the
  // role, rect and window itself.
  explicit RadioGroupAccessible(RadioGroup* group) : QAccessibleObject(group) {}
  QAccessible::Role role() const override { return QAccessible::Grouping; }
  QAccessible::State state() const override {
    QAccessible::State state;
    // Invisible whenever the window is hidden; no other state flag is set.
    state.invisible = !Group()->Window()->isVisible();
    return state;
  }
  QString text(QAccessible::Text kind) const override {
    // Only the name has text, the group's spoken caption; every other kind is empty.
    return kind == QAccessible::Name ? Group()->Spoken() : QString();
  }
  QRect rect() const override {
    QRect covered;
    // The union of each member's rect in global coordinates; with no members it stays an empty
    // QRect.
    for (RadioWidget* radio : Group()->Members())
      covered |= QRect(radio->mapToGlobal(QPoint(0, 0)), radio->size());
    return covered;
  }
  // The group has no native window of its own, so it reports its window's.
  QWindow* window() const override { return Group()->Window()->windowHandle(); }
  QAccessibleInterface* parent() const override {
    return QAccessible::queryAccessibleInterface(Group()->Window());
  }
  // Members() leaves out radios already destroyed, so count, child and index agree with each
  // other.
  int childCount() const override { return static_cast<int>(Group()->Members().size()); }
  QAccessibleInterface* child(int index) const override {
    std::vector<RadioWidget*> radios = Group()->Members();
    return index >= 0 && index < static_cast<int>(radios.size())
               ? QAccessible::queryAccessibleInterface(radios[index])
               : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    std::vector<RadioWidget*> radios = Group()->Members();
    for (size_t i = 0; i < radios.size(); ++i)
      if (child && child->object() == radios[i]) return static_cast<int>(i);
    // A null child or one that is not a member gives -1.
    return -1;
  }

 private:
  RadioGroup* Group() const { return static_cast<RadioGroup*>(object()); }
};

// The class-name argument is unused. Kinds are tested in this order and the first match wins; the
// group comes first because it is not a widget.
QAccessibleInterface* RoleOf(const QString&, QObject* object) {
  if (auto* group = dynamic_cast<RadioGroup*>(object)) return new RadioGroupAccessible(group);
  auto* widget = qobject_cast<QWidget*>(object);
  if (!widget) return nullptr;
  // The window and labels carry no metadata of their own: they are told apart by their kind.
  if (dynamic_cast<WindowWidget*>(widget)) return new WindowAccessible(widget);
  if (auto* radio = dynamic_cast<RadioWidget*>(widget)) return new RadioAccessible(radio);
  // A transparent label reads as static text, the opaque one below as a graphic.
  if (dynamic_cast<TransLabelWidget*>(widget))
    return new QAccessibleWidget(widget, QAccessible::StaticText);
  if (dynamic_cast<LabelWidget*>(widget))
    return new QAccessibleWidget(widget, QAccessible::Graphic);
  return nullptr;
}

}  // namespace

void InstallAccessibleRoles() {
  // Later calls return at once, so the factory is registered a single time.
  static bool installed = false;
  if (installed) return;
  installed = true;
  QAccessible::installFactory(RoleOf);
}

}  // namespace toolkit
