// The widgets behind RadioBox: push buttons that stay pressed while checked, and the one group
// the window's radios form.
#pragma once

#include <QPointer>
#include <QPushButton>
#include <QString>
#include <vector>

namespace toolkit {

class RadioGroup;

// A class of its own to Qt, so that screen readers are told what it is by this toolkit rather
// than as Qt tells of push buttons.
class RadioWidget : public QPushButton {
  Q_OBJECT

 public:
  RadioWidget(const QString& caption, QWidget* parent, RadioGroup& group);
  // None once the window has let its group go (the group is its child, as the radios are).
  RadioGroup* Group() const { return group_; }

 private:
  QPointer<RadioGroup> group_;
};

// Checking one radio unchecks the others, and clicking the checked one leaves it checked. Unlike
// a QButtonGroup or auto-exclusive buttons, each radio stays a tab stop of its own and the arrow
// keys only move the focus. A screen reader hears the radios as one group, called `spoken`.
class RadioGroup : public QObject {
 public:
  RadioGroup(QWidget* window, const char* spoken);
  void Join(RadioWidget* radio);
  // In the order they joined; none that is gone.
  std::vector<RadioWidget*> Members() const;
  QWidget* Window() const { return static_cast<QWidget*>(parent()); }
  const QString& Spoken() const { return spoken_; }

 private:
  std::vector<QPointer<RadioWidget>> members_;
  QString spoken_;
};

}  // namespace toolkit
