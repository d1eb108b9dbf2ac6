/*
 * Replaces the application's style with a proxy over Fusion that paints button faces, edit and
 * group-box borders, check-box and radio outlines, and combo and spin box edges in one of three
 * fixed colour schemes, leaving every other element to Fusion. A scheme is picked by its number
 * from 1 to 3, which indexes kSchemes at one lower. SetVisualStyle installs a new style object on
 * each call and records the number for CurrentVisualScheme.
 */
#include "platform/toolkit/visual_style.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>

namespace {

struct Scheme {
  QColor edge;        // border of edit boxes and combo box lists
  QColor outline;     // border of buttons, check boxes and radio buttons
  QColor face_light;  // top of a button face
  QColor face_dark;   // bottom of a button face
  QColor pressed;     // face of a pressed or checked button
};

// Entries are in scheme order 1, 2, 3, because the constructor reads entry scheme minus one.
const Scheme kSchemes[3] = {
    {QColor(123, 158, 189), QColor(0, 60, 116), QColor(255, 255, 255), QColor(214, 226, 244),
     QColor(176, 200, 236)},
    {QColor(164, 185, 127), QColor(55, 98, 6), QColor(255, 255, 246), QColor(222, 228, 196),
     QColor(190, 206, 150)},
    {QColor(198, 197, 215), QColor(118, 116, 146), QColor(255, 255, 255), QColor(226, 226, 236),
     QColor(200, 200, 216)},
};

// Fusion, with the faces and borders of standard controls drawn in a scheme's colours.
class SchemeStyle : public QProxyStyle {
 public:
  // The constructor expects a scheme from 1 to 3, as SetVisualStyle checks before building one;
  // for example, 2 reads kSchemes[1].
  explicit SchemeStyle(int scheme)
      : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))),
        scheme_(kSchemes[scheme - 1]) {
    // The object name carries the number, for example visual-scheme-3.
    setObjectName(QStringLiteral("visual-scheme-%1").arg(scheme));
  }

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    switch (element) {
      // The command button panel is painted entirely here, and Fusion's panel is not drawn at all.
      case PE_PanelButtonCommand:
        DrawFace(option, painter);
        return;
      case PE_FrameLineEdit:
      // Line edits and group boxes get only a border rectangle; their interior is not filled here.
      case PE_FrameGroupBox:
        DrawEdge(option->rect, painter);
        return;
      case PE_IndicatorCheckBox:
      case PE_IndicatorRadioButton:
        // Fusion draws the indicator first, check mark included, and the scheme's outline is then
        // drawn over its border.
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        painter->save();
        // Only the circle is antialiased, so the square's edges stay on whole pixels.
        painter->setRenderHint(QPainter::Antialiasing, element == PE_IndicatorRadioButton);
        painter->setPen(scheme_.outline);
        painter->setBrush(Qt::NoBrush);
        // With a one-pixel pen, trimming one pixel off the right and bottom keeps all four lines
        // inside option->rect: a 13 by 13 rect gets lines at x 0 and x 12.
        if (element == PE_IndicatorRadioButton)
          painter->drawEllipse(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5));
        else
          painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
        painter->restore();
        return;
      default:
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
  }

  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                          QPainter* painter, const QWidget* widget) const override {
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    // The border is drawn after Fusion has finished, so it lies on top of Fusion's frame.
    if (control == CC_ComboBox || control == CC_SpinBox) DrawEdge(option->rect, painter);
  }

 private:
  void DrawEdge(const QRect& rect, QPainter* painter) const {
    painter->save();
    painter->setPen(scheme_.edge);
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(rect.adjusted(0, 0, -1, -1));
    painter->restore();
  }

  void DrawFace(const QStyleOption* option, QPainter* painter) const {
    // Sunken covers a button being held and On covers a checked one; both are painted with the
    // pressed colour.
    bool down = option->state & (State_Sunken | State_On);
    bool hover = option->state & State_MouseOver;
    // The half-pixel inset puts the antialiased one-pixel outline on pixel centres, so it is not
    // smeared across two pixels.
    QRectF r = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QLinearGradient face(r.topLeft(), r.bottomLeft());
    if (down) {
      // A pressed face runs from the pressed colour with its value divided by 1.08 at the top down
      // to the plain pressed colour.
      face.setColorAt(0, scheme_.pressed.darker(108));
      face.setColorAt(1, scheme_.pressed);
    } else {
      face.setColorAt(0, scheme_.face_light);
      // Hovering brightens only the bottom of the gradient, by a factor of 1.04.
      face.setColorAt(1, hover ? scheme_.face_dark.lighter(104) : scheme_.face_dark);
    }
    QPainterPath shape;
    shape.addRoundedRect(r, 3, 3);
    painter->fillPath(shape, face);
    // Focus is shown only through the outline, drawn one and a half times lighter.
    painter->setPen(option->state & State_HasFocus ? scheme_.outline.lighter(150)
                                                   : scheme_.outline);
    painter->drawPath(shape);
    painter->restore();
  }

  Scheme scheme_;
};

// 0 while plain Fusion is in force.
int current_scheme = 0;

}  // namespace

bool SetVisualStyle(int scheme) {
  if (scheme >= kBlueScheme && scheme <= kSilverScheme) {
    // Switching on first switches any scheme off, then the new one covers every widget there is
    // and every one made later.
    QApplication::setStyle(new SchemeStyle(scheme));
    current_scheme = scheme;
    return true;
  }
  // Any other value, 0 included, installs plain Fusion and reports that no scheme is on.
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  current_scheme = 0;
  return false;
}

int CurrentVisualScheme() { return current_scheme; }
