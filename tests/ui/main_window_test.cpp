// MainWindow as built from its description: places, kinds, texts, stacking, tab order, settings.
#include <gtest/gtest.h>

#include <QAbstractSlider>
#include <QAccessible>
#include <QApplication>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTest>

#include "platform/toolkit/internal/control_access.h"
#include "tests/support/qt_helpers.h"
#include "ui/main_window_template.h"

using namespace toolkit;
using testing_support::BuildMainWindow;
using testing_support::WidgetOf;

class MainWindowLayout : public testing::Test {
 protected:
  void SetUp() override {
    window = testing_support::ShowMainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(toolkit::WidgetOf(*window)));
  }
  std::unique_ptr<Window> window;
};

TEST_F(MainWindowLayout, EveryControlStandsWhereItsRowSaysWithItsText) {
  const WindowTemplate& description = MainWindowTemplate();
  ASSERT_EQ(description.controls.size(), 22u);
  for (const ControlTemplate& row : description.controls) {
    if (row.kind == ControlKind::SysVolume) continue;
    QWidget* widget = WidgetOf(*window, row.name);
    EXPECT_EQ(widget->objectName(), QString::fromUtf8(row.name));
    EXPECT_EQ(widget->geometry(), QRect(row.left, row.top, row.width, row.height)) << row.name;
    EXPECT_EQ(widget->isVisible(), row.visible) << row.name;
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
      EXPECT_EQ(button->text(), QString::fromUtf8(row.text));
    }
  }
  EXPECT_EQ(window->Get<TransLabel>("透明标签2").Caption(), "音量调节：");
  EXPECT_EQ(window->Get<TransLabel>("透明标签_状态").Caption(), "");
  EXPECT_EQ(window->Get<TransLabel>("透明标签_歌曲名").Caption(), "");
  EXPECT_EQ(window->Get<SliderBar>("滑块条1").Position(), 1);
  EXPECT_EQ(window->Get<HScrollBar>("横向滚动条1").Position(), 1);
}

TEST_F(MainWindowLayout, OnlyTheUncoveredBandOfTheProgressAreaReachesTheSlider) {
  struct Case {
    QPoint at;
    const char* on_top = "";
  } cases[] = {
      {{50, 5}, "标签1"},      {{50, 13}, "标签1"},  {{50, 14}, "滑块条1"},
      {{150, 21}, "滑块条1"},  {{50, 22}, "标签2"},  {{50, 33}, "标签2"},
      {{12, 18}, "标签4"},     {{18, 18}, "标签4"},  {{19, 18}, "滑块条1"},
      {{284, 18}, "滑块条1"},  {{285, 18}, "标签3"}, {{100, 45}, "透明标签_歌曲名"},
      {{444, 301}, "列表框1"},
  };
  for (const Case& c : cases) {
    QWidget* hit = toolkit::WidgetOf(*window)->childAt(c.at);
    while (hit && hit->parentWidget() != toolkit::WidgetOf(*window)) hit = hit->parentWidget();
    ASSERT_NE(hit, nullptr) << c.at.x() << "," << c.at.y();
    EXPECT_EQ(hit->objectName(), QString::fromUtf8(c.on_top)) << c.at.x() << "," << c.at.y();
  }
  EXPECT_EQ(toolkit::WidgetOf(*window)->childAt(446, 200),
            nullptr);  // nothing beyond the playlist's edge
}

TEST_F(MainWindowLayout, TabVisitsButtonsRadiosListAndSliderInOrder) {
  QApplication::setActiveWindow(toolkit::WidgetOf(*window));
  ASSERT_TRUE(QTest::qWaitForWindowActive(toolkit::WidgetOf(*window)));
  WidgetOf(*window, "按钮_静音")->setFocus();
  std::vector<QString> order{QApplication::focusWidget()->objectName()};
  for (int i = 0; i < 12; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    order.push_back(QApplication::focusWidget()->objectName());
  }
  std::vector<QString> expected;
  for (auto name : {"按钮_静音", "按钮_继续", "列表框1", "单选框_列表顺序播放",
                    "单选框_列表循环播放", "单选框_单曲循环播放", "按钮_添加", "按钮_退出",
                    "按钮_暂停", "按钮_下一首", "按钮_上一首", "滑块条1", "按钮_静音"})
    expected.push_back(QString::fromUtf8(name));
  EXPECT_EQ(order, expected);
}

TEST_F(MainWindowLayout, WindowHasItsCaptionFixedSizeAndNoMaximiseButton) {
  QWidget* top = toolkit::WidgetOf(*window);
  EXPECT_EQ(top->windowTitle(), QStringLiteral("欢迎使用Tazmelmp3播放器！"));
  EXPECT_EQ(top->frameGeometry().size(), QSize(452, 335));  // no window manager frame offscreen
  EXPECT_EQ(top->minimumSize(), top->maximumSize());
  EXPECT_FALSE(top->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(top->windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(top->windowIcon().isNull());
  EXPECT_EQ(top->windowIcon().availableSizes().size(), 5);
}

// What a screen reader is told: the window is a frame named by its caption, labels are labels
// named by their captions, the controls without a caption are called what they are for, and
// nothing is a nameless filler. Their names in the program stay their objectNames.
TEST_F(MainWindowLayout, ScreenReadersHearWhatEachControlIsFor) {
  QAccessibleInterface* top = QAccessible::queryAccessibleInterface(toolkit::WidgetOf(*window));
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->role(), QAccessible::Window);
  EXPECT_EQ(top->text(QAccessible::Name), QStringLiteral("欢迎使用Tazmelmp3播放器！"));
  struct Expected {
    const char* control;
    QAccessible::Role role;
    const char* name;
  } expected[] = {
      {"滑块条1", QAccessible::Slider, "播放进度"},
      {"横向滚动条1", QAccessible::ScrollBar, "音量"},
      {"列表框1", QAccessible::List, "歌曲列表"},
      {"透明标签2", QAccessible::StaticText, "音量调节："},
      {"透明标签_状态", QAccessible::StaticText, ""},
      {"按钮_静音", QAccessible::Button, "静音"},
      {"单选框_单曲循环播放", QAccessible::RadioButton, "单曲循环播放"},
      {"标签1", QAccessible::Graphic, "进度条边框"},
      {"标签4", QAccessible::Graphic, "进度条边框"},
  };
  for (const Expected& e : expected) {
    QAccessibleInterface* control =
        QAccessible::queryAccessibleInterface(WidgetOf(*window, e.control));
    ASSERT_NE(control, nullptr) << e.control;
    EXPECT_EQ(control->role(), e.role) << e.control;
    EXPECT_EQ(control->text(QAccessible::Name), QString::fromUtf8(e.name)) << e.control;
    EXPECT_EQ(control->object()->objectName(), QString::fromUtf8(e.control));
  }
  for (int i = 0; i < top->childCount(); ++i) {
    QAccessibleInterface* child = top->child(i);
    EXPECT_NE(child->role(), QAccessible::Client) << child->object()->objectName().toStdString();
    if (child->role() != QAccessible::StaticText) {
      EXPECT_FALSE(child->text(QAccessible::Name).isEmpty())
          << child->object()->objectName().toStdString();
    }
  }
  // A caption written later is what the label is called from then on.
  window->Get<TransLabel>("透明标签_状态").SetCaption("列表循环播放：");
  EXPECT_EQ(QAccessible::queryAccessibleInterface(WidgetOf(*window, "透明标签_状态"))
                ->text(QAccessible::Name),
            QStringLiteral("列表循环播放："));
}

TEST_F(MainWindowLayout, EscWithTheFocusAnywhereClosesTheWindow) {
  for (auto name : {"列表框1", "滑块条1", "按钮_暂停", "单选框_列表循环播放"}) {
    auto fresh = BuildMainWindow();
    toolkit::ShowFirstTime(*fresh);
    QWidget* focus = WidgetOf(*fresh, name);
    focus->setFocus();
    QTest::keyClick(focus, Qt::Key_Escape);
    EXPECT_TRUE(toolkit::IsDestroyed(*fresh)) << name;
    EXPECT_FALSE(toolkit::WidgetOf(*fresh)->isVisible()) << name;
  }
}

// On a scaled screen (run with QT_SCALE_FACTOR=2) the background is drawn from the finer picture:
// neighbouring screen pixels differ where the hills' edges cross, instead of coming in 2 x 2
// blocks of one enlarged pixel.
TEST_F(MainWindowLayout, OnAScaledScreenTheBackgroundIsDrawnFine) {
  QWidget* top = toolkit::WidgetOf(*window);
  if (top->devicePixelRatioF() < 2) GTEST_SKIP() << "runs on a 2x screen";
  QImage shot = top->grab().toImage();
  ASSERT_EQ(shot.size(), top->size() * 2);
  // A stretch of hills between the buttons and the playlist, where no control lies.
  QRect hills(QPoint(200, 112) * 2, QPoint(330, 160) * 2);
  int rows = 0, differing_rows = 0;
  for (int y = hills.top(); y < hills.bottom(); y += 2, ++rows) {
    for (int x = hills.left(); x <= hills.right(); ++x) {
      if (shot.pixel(x, y) != shot.pixel(x, y + 1)) {
        ++differing_rows;
        break;
      }
    }
  }
  // Enlarged, not one pair differs; drawn fine, about a quarter do.
  EXPECT_GT(differing_rows, rows / 8) << differing_rows << " of " << rows << " row pairs differ";
}
