// Button and RadioBox: push buttons; a radio is a checkable one in its window's exclusive group.
#include <QAbstractButton>

#include "platform/toolkit/controls.h"
#include "platform/toolkit/internal/radio_widgets.h"

namespace toolkit {
namespace {
// Both kinds of control wrap a QAbstractButton; its caption comes back as UTF-8 bytes.
Text CaptionOf(QWidget* widget) {
  return static_cast<QAbstractButton*>(widget)->text().toStdString();
}
}  // namespace

Text Button::Caption() const { return CaptionOf(Widget()); }
Text RadioBox::Caption() const { return CaptionOf(Widget()); }
bool RadioBox::Checked() const { return static_cast<QAbstractButton*>(Widget())->isChecked(); }

// Checkable, so the button stays down while checked.
RadioWidget::RadioWidget(const QString& caption, QWidget* parent, RadioGroup& group)
    : QPushButton(caption, parent), group_(&group) {
  setCheckable(true);
}

// A null spoken name becomes the empty name; the window is the parent, so the group is deleted
// along with it.
RadioGroup::RadioGroup(QWidget* window, const char* spoken)
    : QObject(window), spoken_(QString::fromUtf8(spoken ? spoken : "")) {}

void RadioGroup::Join(RadioWidget* radio) {
  members_.emplace_back(radio);
  // On every click the clicked radio ends checked and each other member unchecked, even when the
  // click itself had just unchecked it.
  connect(radio, &QPushButton::clicked, this, [this, radio] {
    for (RadioWidget* member : Members()) member->setChecked(member == radio);
  });
}

std::vector<RadioWidget*> RadioGroup::Members() const {
  std::vector<RadioWidget*> members;
  // Destroyed radios leave null QPointers behind, which are skipped.
  for (const QPointer<RadioWidget>& member : members_)
    if (member) members.push_back(member);
  return members;
}

}  // namespace toolkit
