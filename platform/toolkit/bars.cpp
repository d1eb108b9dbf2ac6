// HScrollBar (volume bar) and SliderBar (progress slider).
#include <qdrawutil.h>

#include <QPainter>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleFactory>
#include <algorithm>

#include "platform/toolkit/controls.h"
#include "platform/toolkit/internal/control_access.h"
#include "platform/toolkit/internal/events.h"
#include "platform/toolkit/internal/slider_widget.h"

namespace toolkit {

int HScrollBar::Position() const { return static_cast<QScrollBar*>(Widget())->value(); }
int HScrollBar::MaxPosition() const { return static_cast<QScrollBar*>(Widget())->maximum(); }

namespace {
// The thumb's length fixes the slider's travel, which the program's press handler counts on: a
// press at x puts the thumb right under the pointer, so the slider then takes the press as a grab
// of the thumb.
class SliderStyle : public QProxyStyle {
 public:
  SliderStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
  int pixelMetric(PixelMetric metric, const QStyleOption* option,
                  const QWidget* widget) const override {
    if (metric == PM_SliderLength) return SliderBar::kThumbLength;
    return QProxyStyle::pixelMetric(metric, option, widget);
  }
};
}  // namespace

SliderWidget::SliderWidget(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
  auto* style = new SliderStyle;
  style->setParent(this);
  setStyle(style);
}

void SliderWidget::paintEvent(QPaintEvent* e) {
  QSlider::paintEvent(e);
  QPainter painter(this);
  qDrawShadePanel(&painter, rect(), palette(), false, 1);
}

SliderBar::SliderBar(std::string name, QWidget* widget) : Control(std::move(name), widget) {
  stored_ = static_cast<QSlider*>(widget)->value();
}

void SliderBar::SetPosition(int value) {
  auto* slider = static_cast<QSlider*>(Widget());
  stored_ = std::clamp(value, 0, 32767);
  // setValue, unlike setSliderPosition, raises no slider action, so no PositionChanged.
  slider->setValue(std::clamp(stored_, slider->minimum(), slider->maximum()));
}

void MoveThumbAsUser(SliderBar& slider, int position) {
  auto* widget = static_cast<QSlider*>(WidgetOf(slider));
  // Held within the range. setValue raises no slider action, so the one notification is the one
  // below; setSliderPosition would raise one of its own, except where the thumb already stood.
  widget->setValue(position);
  StoreThumbAndNotify(slider);
}

void SliderBar::StoreThumbAndNotify() {
  stored_ = static_cast<QSlider*>(Widget())->sliderPosition();
  Deliver(PositionChanged);
}

}  // namespace toolkit
