// The control kinds' contract on the real MainWindow's widgets: clamping, stored-versus-shown
// values, and events for the user's changes only.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <functional>
#include <optional>
#include <set>
#include <thread>

#include "platform/toolkit/internal/control_access.h"
#include "platform/toolkit/internal/events.h"
#include "tests/support/qt_helpers.h"

using namespace toolkit;
using testing_support::BuildMainWindow;
using testing_support::WaitUntil;
using testing_support::WidgetOf;

// Each test gets a freshly shown main window, so selections, positions and handlers set by one
// test never reach the next.
class Controls : public testing::Test {
 protected:
  void SetUp() override {
    window = testing_support::ShowMainWindow();
    // Waiting until the window is exposed makes sure simulated mouse and key events reach mapped
    // widgets with real geometry.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(toolkit::WidgetOf(*window)));
  }
  std::unique_ptr<Window> window;

  // These accessors look controls up by their names in the window; sliderWidget reaches the Qt
  // widget behind the toolkit's slider.
  ListBox& list() { return window->Get<ListBox>("列表框1"); }
  SliderBar& slider() { return window->Get<SliderBar>("滑块条1"); }
  QSlider* sliderWidget() { return static_cast<QSlider*>(WidgetOf(*window, "滑块条1")); }
  // Builds a style option that mirrors the slider's current range and position, so the style
  // returns the handle's rectangle where it is drawn now. Presses at its centre then land on the
  // handle rather than on the groove.
  QPoint handleCentre() {
    QStyleOptionSlider option;
    option.initFrom(sliderWidget());
    option.orientation = Qt::Horizontal;
    option.minimum = sliderWidget()->minimum();
    option.maximum = sliderWidget()->maximum();
    option.sliderPosition = sliderWidget()->sliderPosition();
    option.sliderValue = sliderWidget()->value();
    option.subControls = QStyle::SC_SliderHandle;
    return sliderWidget()
        ->style()
        ->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, sliderWidget())
        .center();
  }
};

TEST_F(Controls, ListSelectionWritesAreClampedAndRaiseNothing) {
  int raised = 0;
  // The loop below uses fresh windows, but this counter is shared, so a single raised event from
  // any case fails the final check.
  list().ListItemSelected = [&] { ++raised; };
  struct Case {
    int items, written, expected;
  } cases[] = {
      {0, 0, -1}, {0, 5, -1}, {0, -1, -1}, {3, 0, 0},   {3, 2, 2},
      {3, 3, 2},  {3, 99, 2}, {3, -1, -1}, {3, -2, -1}, {3, -100, -1},
  };
  // Worked cases: with no items every write reads back as -1. With 3 items, 3 or 99 clamp to the
  // last row, 2, and any negative value reads back as -1.
  for (const Case& c : cases) {
    auto fresh = BuildMainWindow();
    ListBox& l = fresh->Get<ListBox>("列表框1");
    l.ListItemSelected = [&] { ++raised; };
    for (int i = 0; i < c.items; ++i) l.AddItem("song" + std::to_string(i) + ".mp3");
    // Selecting row 1 first means each write changes an existing selection; that change must raise
    // nothing either.
    l.SetCurrentSelection(1);
    l.SetCurrentSelection(c.written);
    EXPECT_EQ(l.CurrentSelection(), c.expected) << c.items << " items, wrote " << c.written;
  }
  EXPECT_EQ(raised, 0);
}

TEST_F(Controls, ListKeepsItemsInOrderWithTheirBytes) {
  EXPECT_EQ(list().CurrentSelection(), -1);
  // AddItem returns the index of the new item, and adding never changes the selection.
  EXPECT_EQ(list().AddItem("b.mp3"), 0);
  EXPECT_EQ(list().AddItem("\xB8\xE8.mp3"), 1);  // GBK bytes are kept as they are
  EXPECT_EQ(list().AddItem("a.mp3"), 2);
  EXPECT_EQ(list().AddItem("a.mp3"), 3);  // duplicates allowed
  EXPECT_EQ(list().ItemCount(), 4);
  EXPECT_EQ(list().ItemText(0), "b.mp3");
  EXPECT_EQ(list().ItemText(1), "\xB8\xE8.mp3");
  EXPECT_EQ(list().ItemText(2), "a.mp3");
  // Indexes outside 0..ItemCount()-1 read back as an empty string rather than failing.
  EXPECT_EQ(list().ItemText(-1), "");
  EXPECT_EQ(list().ItemText(4), "");
  EXPECT_EQ(list().CurrentSelection(), -1);  // adding selects nothing
}

// Empty names, a 300-byte name and shared folders are mixed, so each item's text and folder must
// be kept by its own length and index.
TEST_F(Controls, ListKeepsEachItemsOwnLengthAndFolder) {
  std::string long_name(300, 'n');
  EXPECT_EQ(list().AddItem("a.mp3"), 0);
  EXPECT_EQ(list().AddItem(""), 1);
  EXPECT_EQ(list().AddItem(long_name), 2);
  EXPECT_EQ(list().AddItem(""), 3);
  list().SetItemFolder(0, "/one");
  list().SetItemFolder(2, "/two");
  list().SetItemFolder(3, "/one");
  EXPECT_EQ(list().ItemText(0), "a.mp3");
  EXPECT_EQ(list().ItemText(1), "");
  EXPECT_EQ(list().ItemText(2), long_name);
  EXPECT_EQ(list().ItemText(3), "");
  EXPECT_EQ(list().ItemFolder(0), "/one");
  // An item whose folder was never set reads back as an empty folder.
  EXPECT_EQ(list().ItemFolder(1), "");
  EXPECT_EQ(list().ItemFolder(2), "/two");
  EXPECT_EQ(list().ItemFolder(3), "/one");
  EXPECT_EQ(list().AddItem("b.mp3"), 4);  // the last item's end moves on
  EXPECT_EQ(list().ItemText(3), "");
  EXPECT_EQ(list().ItemText(4), "b.mp3");
}

TEST_F(Controls, ListRaisesItemSelectedForTheUsersClicksAndKeys) {
  for (auto name : {"a.mp3", "b.mp3", "c.mp3"}) list().AddItem(name);
  std::vector<int> seen;
  list().ListItemSelected = [&] { seen.push_back(list().CurrentSelection()); };
  auto* widget = static_cast<QListView*>(WidgetOf(*window, "列表框1"));
  // Takes the centre of row 1's visual rectangle so the click lands inside that row whatever the
  // row height is.
  QPoint second = widget->visualRect(widget->model()->index(1, 0)).center();
  QTest::mouseClick(widget->viewport(), Qt::LeftButton, {}, second);
  widget->setFocus();
  QTest::keyClick(widget, Qt::Key_Down);
  QTest::keyClick(widget, Qt::Key_Down);  // already on the last item: no change, no event
  EXPECT_EQ(seen, (std::vector<int>{1, 2}));
  // A press on empty space below the items selects nothing and raises nothing.
  QTest::mouseClick(widget->viewport(), Qt::LeftButton, {},
                    QPoint(10, widget->viewport()->height() - 3));
  EXPECT_EQ(seen.size(), 2u);
}

// Every way a user can act on the list, from row 0 selected with the keyboard on the list: the
// row selected after it, and how often ListItemSelected was raised (a press on the selected row
// raises it: that song plays again; a double click plays its song once).
TEST_F(Controls, EveryUserChangeOfTheListIsReportedOnceAndNoneLeavesItWithoutSelection) {
  // The cases reset to row 0 before each act. The toolkit's selection and the widget's current
  // index must agree; otherwise the keys would move from a different row than the one selected.
  auto* widget = static_cast<QListView*>(WidgetOf(*window, "列表框1"));
  // Only item 25 starts with 'k', so typing "k" has exactly one row to jump to.
  for (int i = 0; i < 40; ++i) list().AddItem((i == 25 ? "k" : "s") + std::to_string(i) + ".mp3");
  auto row = [&](int r) { return widget->visualRect(widget->model()->index(r, 0)).center(); };
  QWidget* area = widget->viewport();
  struct Case {
    const char* name;
    std::function<void()> act;
    int selected;
    int reports;
  };
  // Per the cases, right and middle presses and the Space, Ctrl+Space and Ctrl+A keys neither move
  // nor clear the selection and report nothing. A drag keeps the pressed row, and Down afterwards
  // moves on from that row, to row 1.
  const Case cases[] = {
      {"press on another row", [&] { QTest::mouseClick(area, Qt::LeftButton, {}, row(2)); }, 2, 1},
      {"press on the selected row", [&] { QTest::mouseClick(area, Qt::LeftButton, {}, row(0)); }, 0,
       1},
      {"press on row 0, drag to row 2, release",
       [&] {
         QTest::mousePress(area, Qt::LeftButton, {}, row(0));
         QTest::mouseMove(area, row(1));
         QTest::mouseMove(area, row(2));
         QTest::mouseRelease(area, Qt::LeftButton, {}, row(2));
       },
       0, 1},
      {"the same drag, then Down",
       [&] {
         QTest::mousePress(area, Qt::LeftButton, {}, row(0));
         QTest::mouseMove(area, row(2));
         QTest::mouseRelease(area, Qt::LeftButton, {}, row(2));
         QTest::keyClick(widget, Qt::Key_Down);
       },
       1, 2},
      {"Ctrl+click on the selected row",
       [&] { QTest::mouseClick(area, Qt::LeftButton, Qt::ControlModifier, row(0)); }, 0, 1},
      {"Ctrl+click on another row",
       [&] { QTest::mouseClick(area, Qt::LeftButton, Qt::ControlModifier, row(3)); }, 3, 1},
      {"Shift+click on another row",
       [&] { QTest::mouseClick(area, Qt::LeftButton, Qt::ShiftModifier, row(3)); }, 3, 1},
      {"right press on another row", [&] { QTest::mouseClick(area, Qt::RightButton, {}, row(2)); },
       0, 0},
      {"middle press on another row",
       [&] { QTest::mouseClick(area, Qt::MiddleButton, {}, row(2)); }, 0, 0},
      {"double click on another row", [&] { QTest::mouseDClick(area, Qt::LeftButton, {}, row(2)); },
       2, 1},
      {"Space", [&] { QTest::keyClick(widget, Qt::Key_Space); }, 0, 0},
      {"Ctrl+Space", [&] { QTest::keyClick(widget, Qt::Key_Space, Qt::ControlModifier); }, 0, 0},
      {"Ctrl+A", [&] { QTest::keyClick(widget, Qt::Key_A, Qt::ControlModifier); }, 0, 0},
      {"Down", [&] { QTest::keyClick(widget, Qt::Key_Down); }, 1, 1},
      {"Ctrl+Down", [&] { QTest::keyClick(widget, Qt::Key_Down, Qt::ControlModifier); }, 1, 1},
      {"Shift+Down", [&] { QTest::keyClick(widget, Qt::Key_Down, Qt::ShiftModifier); }, 1, 1},
      {"Ctrl+Down, Ctrl+Space",
       [&] {
         QTest::keyClick(widget, Qt::Key_Down, Qt::ControlModifier);
         QTest::keyClick(widget, Qt::Key_Space, Qt::ControlModifier);
       },
       1, 1},
      {"Up on the first row", [&] { QTest::keyClick(widget, Qt::Key_Up); }, 0, 0},
      {"End", [&] { QTest::keyClick(widget, Qt::Key_End); }, 39, 1},
      {"Shift+End", [&] { QTest::keyClick(widget, Qt::Key_End, Qt::ShiftModifier); }, 39, 1},
      {"typing a letter", [&] { QTest::keyClicks(widget, "k"); }, 25, 1},
  };
  for (const Case& c : cases) {
    // Sets both the toolkit's selection and the view's current index to row 0 and scrolls to the
    // top, so row(r) positions and key moves start from the same place in each case.
    list().SetCurrentSelection(0);
    widget->setCurrentIndex(widget->model()->index(0, 0));
    widget->scrollToTop();
    widget->setFocus();
    std::vector<int> seen;
    list().ListItemSelected = [&] { seen.push_back(list().CurrentSelection()); };
    c.act();
    EXPECT_EQ(list().CurrentSelection(), c.selected) << c.name;
    EXPECT_EQ(static_cast<int>(seen.size()), c.reports) << c.name;
    // No report may see -1: the selection is never empty when ListItemSelected runs.
    for (int r : seen) EXPECT_GE(r, 0) << c.name;
    // The next case's first click is no double click.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
  }
  // Page Down moves by a page and is reported once.
  list().SetCurrentSelection(0);
  widget->setCurrentIndex(widget->model()->index(0, 0));
  int reports = 0;
  list().ListItemSelected = [&] { ++reports; };
  // Page Down moves by the visible page, which depends on the view's height, so only a move past
  // row 0 and one report are checked.
  QTest::keyClick(widget, Qt::Key_PageDown);
  EXPECT_GT(list().CurrentSelection(), 0);
  EXPECT_EQ(reports, 1);
}

TEST_F(Controls, SliderWritesStoreTheValueAndClampOnlyTheThumb) {
  int raised = 0;
  slider().PositionChanged = [&] { ++raised; };
  struct Case {
    int written, stored, thumb;
  } cases[] = {{0, 0, 1},       {1, 1, 1},  {50, 50, 50},        {100, 100, 100},
               {101, 101, 100}, {-3, 0, 1}, {32767, 32767, 100}, {40000, 32767, 100}};
  for (const Case& c : cases) {
    slider().SetPosition(c.written);
    EXPECT_EQ(slider().Position(), c.stored) << "wrote " << c.written;
    EXPECT_EQ(sliderWidget()->value(), c.thumb) << "wrote " << c.written;
  }
  // Writes from the program never raise PositionChanged, even when the value is clamped.
  EXPECT_EQ(raised, 0);
}

TEST_F(Controls, SliderKeysNotifyWithTheThumbPositionEvenWhenUnchanged) {
  std::vector<int> seen;
  slider().PositionChanged = [&] { seen.push_back(slider().Position()); };
  sliderWidget()->setFocus();
  // Stored 0 differs from the thumb's 1. The first Right reports 2, which shows that keys step
  // from the thumb and then store the thumb's value.
  slider().SetPosition(0);  // stored 0, thumb at 1
  struct Case {
    Qt::Key key;
    int expected;
  } cases[] = {{Qt::Key_Right, 2}, {Qt::Key_Left, 1},    {Qt::Key_Left, 1},
               {Qt::Key_End, 100}, {Qt::Key_Right, 100}, {Qt::Key_Home, 1}};
  for (const Case& c : cases) {
    size_t before = seen.size();
    QTest::keyClick(sliderWidget(), c.key);
    ASSERT_EQ(seen.size(), before + 1) << "key " << c.key;
    EXPECT_EQ(seen.back(), c.expected) << "key " << c.key;
  }
}

TEST_F(Controls, SliderDragNotifiesAtEveryStepAndAgainAtTheRelease) {
  std::vector<int> seen;
  slider().PositionChanged = [&] { seen.push_back(slider().Position()); };
  slider().SetPosition(20);
  QPoint start = handleCentre();
  QTest::mousePress(sliderWidget(), Qt::LeftButton, {}, start);
  // Four moves of 20 pixels plus the release give the five reports checked below; pixel steps need
  // not map to equal value steps, so only their order is checked.
  for (int step = 1; step <= 4; ++step)
    QTest::mouseMove(sliderWidget(), start + QPoint(step * 20, 0));
  QTest::mouseRelease(sliderWidget(), Qt::LeftButton, {}, start + QPoint(80, 0));
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_GT(seen.front(), 20);
  // The release adds no new position; it reports the last dragged value again.
  EXPECT_EQ(seen[3], seen[4]);  // the release repeats the last place
  EXPECT_EQ(seen.back(), sliderWidget()->value());
}

// A move of the thumb made for the user (a seek from the desktop) is one user change: one
// PositionChanged, the thumb stored, also where the thumb already stands and during a drag.
TEST_F(Controls, AThumbMovedForTheUserNotifiesOnce) {
  std::vector<int> seen;
  slider().PositionChanged = [&] { seen.push_back(slider().Position()); };
  struct Case {
    int to, stored;
  } cases[] = {{60, 60}, {60, 60}, {1, 1}, {0, 1}, {250, 100}, {30, 30}};
  for (const Case& c : cases) {
    seen.clear();
    MoveThumbAsUser(slider(), c.to);
    EXPECT_EQ(seen, std::vector<int>{c.stored}) << "to " << c.to;
    EXPECT_EQ(sliderWidget()->value(), c.stored) << "to " << c.to;
  }
  // During a drag: once for the move, and the release once more, where the thumb then is.
  QPoint handle = handleCentre();
  // With the handle pressed, a move made for the user reports once at once. The later release
  // reports the thumb's place again, as after any drag.
  QTest::mousePress(sliderWidget(), Qt::LeftButton, {}, handle);
  seen.clear();
  MoveThumbAsUser(slider(), 70);
  EXPECT_EQ(seen, std::vector<int>{70});
  QTest::mouseRelease(sliderWidget(), Qt::LeftButton, {}, handle);
  EXPECT_EQ(seen, (std::vector<int>{70, 70}));
}

TEST_F(Controls, LeftMousePressedComesBeforeTheControlReacts) {
  bool down_at_press = true;
  int keys_at_press = -1;
  QPoint at_press;
  // The handler records the slider's state from inside the press. isSliderDown being false there
  // and true afterwards shows the handler ran before Qt handled the press.
  slider().LeftMousePressed = [&](int x, int y, int keys) {
    down_at_press = sliderWidget()->isSliderDown();
    at_press = QPoint(x, y);
    keys_at_press = keys;
  };
  QPoint handle = handleCentre();
  QTest::mousePress(sliderWidget(), Qt::LeftButton, Qt::ControlModifier | Qt::AltModifier, handle);
  EXPECT_FALSE(down_at_press);
  EXPECT_TRUE(sliderWidget()->isSliderDown());
  EXPECT_EQ(at_press, handle);
  EXPECT_EQ(keys_at_press, 5);
  QTest::mouseRelease(sliderWidget(), Qt::LeftButton, {}, handle);
}

TEST_F(Controls, VolumeBarNotifiesOnlyWhenItsPositionChanges) {
  // The bar starts at 1 with maximum 1000. The reports 2 and 12 show a single step of 1 and a page
  // step of 10; a step past either end reports nothing.
  auto& bar = window->Get<HScrollBar>("横向滚动条1");
  auto* widget = static_cast<QScrollBar*>(WidgetOf(*window, "横向滚动条1"));
  std::vector<int> seen;
  bar.PositionChanged = [&] { seen.push_back(bar.Position()); };
  EXPECT_EQ(bar.Position(), 1);
  EXPECT_EQ(bar.MaxPosition(), 1000);
  widget->triggerAction(QAbstractSlider::SliderSingleStepSub);  // left arrow at the left end
  EXPECT_TRUE(seen.empty());
  widget->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  widget->triggerAction(QAbstractSlider::SliderPageStepAdd);
  widget->triggerAction(QAbstractSlider::SliderToMaximum);
  widget->triggerAction(QAbstractSlider::SliderSingleStepAdd);  // already at the right end
  EXPECT_EQ(seen, (std::vector<int>{2, 12, 1000}));
}

TEST_F(Controls, ButtonsClickByMouseAndKeyboard) {
  auto& next = window->Get<Button>("按钮_下一首");
  int clicks = 0;
  next.Clicked = [&] { ++clicks; };
  QWidget* widget = WidgetOf(*window, "按钮_下一首");
  // The mouse click and the Space key count as one click each. A press released outside the button
  // counts as none, so two clicks are expected.
  QTest::mouseClick(widget, Qt::LeftButton);
  widget->setFocus();
  QTest::keyClick(widget, Qt::Key_Space);
  // Pressed, then released outside the button: no click.
  QTest::mousePress(widget, Qt::LeftButton);
  QTest::mouseRelease(widget, Qt::LeftButton, {}, QPoint(-20, -20));
  EXPECT_EQ(clicks, 2);
  EXPECT_FALSE(WidgetOf(*window, "按钮_播放")->isVisible());
}

TEST_F(Controls, RadiosFormOneGroupAndTheCheckedOneStaysChecked) {
  auto& in_order = window->Get<RadioBox>("单选框_列表顺序播放");
  auto& loop = window->Get<RadioBox>("单选框_列表循环播放");
  auto& repeat = window->Get<RadioBox>("单选框_单曲循环播放");
  EXPECT_TRUE(in_order.Checked());
  EXPECT_FALSE(loop.Checked());
  EXPECT_FALSE(repeat.Checked());
  // Clicking the already checked radio a second time must leave it checked; it does not toggle
  // off, and it does not check another radio.
  QTest::mouseClick(WidgetOf(*window, "单选框_单曲循环播放"), Qt::LeftButton);
  EXPECT_TRUE(repeat.Checked());
  EXPECT_FALSE(in_order.Checked());
  QTest::mouseClick(WidgetOf(*window, "单选框_单曲循环播放"), Qt::LeftButton);
  EXPECT_TRUE(repeat.Checked());
  EXPECT_FALSE(loop.Checked());
  EXPECT_FALSE(in_order.Checked());
}

// Screen readers hear the mode radios as radio buttons in one group of the window, each checked
// as it is; a reader's press checks one as a click does, and leaves the checked one checked.
TEST_F(Controls, ScreenReadersHearTheModeRadiosAsOneGroup) {
  const char* names[] = {"单选框_列表顺序播放", "单选框_列表循环播放", "单选框_单曲循环播放"};
  auto heard = [&](const char* name) {
    return QAccessible::queryAccessibleInterface(WidgetOf(*window, name));
  };
  auto states = [&] {
    std::string shown;
    for (const char* name : names) {
      QAccessible::State state = heard(name)->state();
      // Each radio shows as "x" when checked, "o" when checkable but unchecked, and "-" when not
      // checkable. The check inside keeps the accessible state equal to the toolkit's Checked().
      shown += state.checkable ? (state.checked ? "x" : "o") : "-";
      EXPECT_EQ(bool(state.checked), window->Get<RadioBox>(name).Checked()) << name;
    }
    return shown;
  };
  QAccessibleInterface* top = QAccessible::queryAccessibleInterface(toolkit::WidgetOf(*window));
  QAccessibleInterface* group = heard(names[0])->parent();
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->role(), QAccessible::Grouping);
  EXPECT_EQ(group->text(QAccessible::Name).toStdString(), "播放模式");
  EXPECT_EQ(group->parent(), top);
  ASSERT_GE(top->indexOfChild(group), 0);
  EXPECT_EQ(top->child(top->indexOfChild(group)), group);
  EXPECT_EQ(group->childCount(), 3);
  for (const char* name : names) {
    QAccessibleInterface* radio = heard(name);
    EXPECT_EQ(radio->role(), QAccessible::RadioButton) << name;
    // A radio's accessible name is the part of its object name after the first '_'.
    EXPECT_EQ(radio->text(QAccessible::Name), QString::fromUtf8(name).section('_', 1)) << name;
    EXPECT_EQ(radio->parent(), group) << name;
    EXPECT_EQ(group->child(group->indexOfChild(radio)), radio) << name;
    // The radios are reachable only through their group, not as direct children of the window.
    EXPECT_EQ(top->indexOfChild(radio), -1) << name << " stands beside its group";
  }
  EXPECT_EQ(states(), "xoo");
  QTest::mouseClick(WidgetOf(*window, names[2]), Qt::LeftButton);
  EXPECT_EQ(states(), "oox");
  QAccessibleActionInterface* loop = heard(names[1])->actionInterface();
  ASSERT_NE(loop, nullptr);
  // Tries every action except focus. The radio must end up checked, and running the action again
  // on the checked radio must keep it so. The click on the third radio then restores "oox" for the
  // next action.
  for (const QString& action : loop->actionNames()) {
    if (action == QAccessibleActionInterface::setFocusAction()) continue;
    loop->doAction(action);
    EXPECT_TRUE(WaitUntil([&] { return states() == "oxo"; }, 10000)) << action.toStdString();
    loop->doAction(action);  // on the checked radio
    QApplication::processEvents();
    EXPECT_EQ(states(), "oxo") << action.toStdString();
    QTest::mouseClick(WidgetOf(*window, names[2]), Qt::LeftButton);
  }
  EXPECT_TRUE(loop->actionNames().contains(QAccessibleActionInterface::pressAction()));
}

TEST_F(Controls, FeedbackPostedFromAnotherThreadArrivesOnTheUserInterfaceThread) {
  auto& label = window->Get<Label>("标签1");
  std::vector<std::pair<int, int>> reports;
  bool on_ui_thread = true;
  label.Feedback = [&](int value, int extra) {
    reports.emplace_back(value, extra);
    on_ui_thread &= QThread::currentThread() == toolkit::WidgetOf(*window)->thread();
  };
  std::thread service([&] {
    // Posted from a plain std::thread that is joined before the event loop runs, so any report
    // seen later must have come through the UI thread's queue.
    for (int v : {0, 1, 7, 100}) label.PostFeedback(v, 0);
  });
  service.join();
  EXPECT_TRUE(reports.empty());  // queued, not called from the service's thread
  ASSERT_TRUE(WaitUntil([&] { return reports.size() == 4; }));
  EXPECT_EQ(reports, (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {7, 0}, {100, 0}}));
  EXPECT_TRUE(on_ui_thread);
}

TEST_F(Controls, NoEventIsDeliveredWhileSuppressed) {
  int clicks = 0, reports = 0;
  window->Get<Button>("按钮_暂停").Clicked = [&] { ++clicks; };
  // Inside the scope, neither the click nor the feedback posted and processed during the wait may
  // reach a handler. Only the click after the scope counts.
  window->Get<Label>("标签1").Feedback = [&](int, int) { ++reports; };
  {
    SuppressionScope quiet;
    QTest::mouseClick(WidgetOf(*window, "按钮_暂停"), Qt::LeftButton);
    window->Get<Label>("标签1").PostFeedback(3, 0);
    QTest::qWait(20);
  }
  QTest::mouseClick(WidgetOf(*window, "按钮_暂停"), Qt::LeftButton);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(reports, 0);
}

// The window describes no context menu: a right click on any part of any control (a long
// playlist's scroll bar included), with or without Shift, and the menu key on any control that
// takes the focus open none. Qt's own menu of a scroll bar would set the volume in one click.
TEST_F(Controls, NoControlOffersAContextMenu) {
  // Forty items give the playlist a scroll bar, so its parts are among the widgets right-clicked
  // below.
  for (int i = 0; i < 40; ++i) list().AddItem("s" + std::to_string(i) + ".mp3");
  QWidget* top = toolkit::WidgetOf(*window);
  QStringList menus;  // each menu that opened, by its items; closed at once
  QTimer closer;
  // Every 10 ms, any open popup is recorded by its items and closed. An opened menu therefore
  // shows up in the check and never blocks the test.
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (QWidget* popup = QApplication::activePopupWidget()) {
      QStringList items;
      for (QAction* action : popup->actions()) items << action->text();
      menus << items.join('|');
      popup->close();
    }
  });
  closer.start(10);
  // A point of the window where the pointer is over `part`.
  auto over = [&](QWidget* part) -> std::optional<QPoint> {
    // Scans each row and every second column of the part and returns the first window point where
    // the part, or a widget inside it, is topmost. Parts that are fully covered yield nothing and
    // are skipped.
    for (int y = 0; y < part->height(); ++y)
      for (int x = 0; x < part->width(); x += 2) {
        QPoint at = part->mapTo(top, QPoint(x, y));
        QWidget* hit = top->childAt(at);
        if (hit == part || part->isAncestorOf(hit)) return at;
      }
    return std::nullopt;
  };
  std::set<QString> controls;  // those right-clicked
  for (QWidget* part : top->findChildren<QWidget*>()) {
    std::optional<QPoint> at = part->isVisible() ? over(part) : std::nullopt;
    if (!at) continue;
    QWidget* control = part;
    while (control->parentWidget() != top) control = control->parentWidget();
    controls.insert(control->objectName());
    std::string where =
        control->objectName().toStdString() + " (" + part->metaObject()->className() + ")";
    for (Qt::KeyboardModifiers keys :
         {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ShiftModifier)})
      QTest::mouseClick(top->windowHandle(), Qt::RightButton, keys, *at);
    // The menu key is sent only to parts that take the focus by Tab, since other parts never
    // receive keyboard events.
    if (part->focusPolicy() & Qt::TabFocus) {
      part->setFocus();
      QPoint centre = part->rect().center();
      QContextMenuEvent key(QContextMenuEvent::Keyboard, centre, part->mapToGlobal(centre));
      QApplication::sendEvent(part, &key);
    }
    QApplication::processEvents();
    EXPECT_TRUE(menus.isEmpty()) << where << ": " << menus.join("; ").toStdString();
    menus.clear();
  }
  // The count of twenty controls covers every control with a visible surface except the hidden
  // play button.
  EXPECT_EQ(controls.size(), 20u);  // every control with a surface but the hidden play button
  // The volume bar still at 1 shows that no click triggered a scroll bar action.
  EXPECT_EQ(window->Get<HScrollBar>("横向滚动条1").Position(), 1);
}

TEST_F(Controls, TransLabelDrawsOnlyItsTextWithTheMnemonicRule) {
  auto& song = window->Get<TransLabel>("透明标签_歌曲名");
  QWidget* widget = WidgetOf(*window, "透明标签_歌曲名");
  auto render = [&](const char* caption) {
    song.SetCaption(caption);
    QImage image(widget->size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    widget->render(&image, {}, {}, QWidget::RenderFlags());
    return image;
  };
  // Draws the reference image with the widget's own font, black pen and single-line vertically
  // centred layout, so a pixel-for-pixel match shows the label draws nothing else.
  auto literal = [&](const QString& text, bool underline) {
    QImage image(widget->size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QFont font = widget->font();
    painter.setFont(font);
    painter.setPen(Qt::black);
    int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    painter.drawText(image.rect(), flags | (underline ? Qt::TextShowMnemonic : 0), text);
    return image;
  };
  // Per these cases, "&&" renders as a literal '&' and a single '&' underlines the letter after
  // it.
  EXPECT_EQ(render("A&&B"), literal("A&B", false));
  EXPECT_EQ(render("&A"), literal("&A", true));
  EXPECT_NE(render("&A"), literal("A", false));  // the A is underlined
  QImage empty = render("");
  QImage nothing(widget->size(), QImage::Format_ARGB32);
  nothing.fill(Qt::transparent);
  // An empty caption leaves every pixel transparent: the label fills no background.
  EXPECT_EQ(empty, nothing);  // no background of its own
  EXPECT_EQ(song.Caption(), "");
}
