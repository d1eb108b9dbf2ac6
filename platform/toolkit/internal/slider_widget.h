// The widget behind SliderBar: a slider with a thin sunken frame and a thumb of
// SliderBar::kThumbLength.
#pragma once

#include <QSlider>

namespace toolkit {

class SliderWidget : public QSlider {
 public:
  explicit SliderWidget(QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* e) override;
};

}  // namespace toolkit
