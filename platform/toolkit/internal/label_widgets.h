// The widgets behind Label and TransLabel, and the event that carries a report to a Label.
#pragma once

#include <QByteArray>
#include <QEvent>
#include <QWidget>

#include "platform/toolkit/controls.h"
#include "platform/toolkit/window_template.h"

namespace toolkit {

// A progress report on its way from a service thread to a Label.
class FeedbackEvent : public QEvent {
 public:
  static const QEvent::Type kType;
  FeedbackEvent(int value, int extra) : QEvent(kType), value(value), extra(extra) {}
  const int value, extra;
};

class LabelWidget : public QWidget {
 public:
  LabelWidget(QWidget* parent, const Fill& fill);
  Label* owner = nullptr;

 protected:
  void paintEvent(QPaintEvent*) override;
  bool event(QEvent* e) override;

 private:
  Fill fill_;
};

class TransLabelWidget : public QWidget {
 public:
  explicit TransLabelWidget(QWidget* parent) : QWidget(parent) {}
  QByteArray caption;

 protected:
  void paintEvent(QPaintEvent*) override;
};

}  // namespace toolkit
