// The life cycle in a child process each: loading order, the ways to end (exit code 0, exit
// routine once) and fatal errors (exit code -1, exit routine never run).
#include "platform/toolkit/life_cycle.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "app/entry_routine.h"
#include "platform/fatal_error.h"
#include "platform/toolkit/internal/control_access.h"
#include "platform/toolkit/window.h"
#include "tests/support/qt_helpers.h"
#include "ui/main_window_template.h"

using toolkit::Window;

namespace {

// Lines of ours start with "@", so that the toolkit's own messages cannot be taken for them.
void Say(const char* what) {
  // Each line is flushed as soon as it is written, so the child's stderr holds our lines in the
  // order they were said even when the process ends right after one, which EXPECT_EXIT's pattern
  // depends on.
  std::fputs("@", stderr);
  std::fputs(what, stderr);
  std::fputs("\n", stderr);
  std::fflush(stderr);
}

void Released() { Say("released"); }

// Runs `then` on the message loop once it runs, after everything already posted.
void Later(std::function<void()> then) {
  QMetaObject::invokeMethod(qApp, std::move(then), Qt::QueuedConnection);
}

// Set by RunProgram before the platform starts and read by the Created handler of each bound
// window; when empty, Created only reports.
std::function<void(Window&)> on_created;

void Bind(Window& window) {
  Say("bound");
  window.Created = [&window] {
    // Reports whether the window is visible at the moment Created runs (the first test expects
    // hidden), then hands the window to the test's action.
    Say(window.Visible() ? "created shown" : "created hidden");
    if (on_created) on_created(window);
  };
  window.PositionChanged = [&window] { Say(window.Visible() ? "moved shown" : "moved hidden"); };
}

const toolkit::WindowTemplate& TestTemplate() {
  // Built once on first use from the program's main window template, with only its event binder
  // replaced by Bind, so each test runs the real window with reporting hooks added.
  static const toolkit::WindowTemplate bound = [] {
    toolkit::WindowTemplate description = MainWindowTemplate();
    description.bind_events = Bind;
    return description;
  }();
  return bound;
}

int TestEntry() {
  PreparePlatform();
  // The exit routine is set before the window loads and the loop runs, and the expected output
  // shows it once, as the last line, at each normal end.
  SetExitRoutine(Released);
  LoadStartupWindow(TestTemplate());
  RunMessageLoop();
  return 0;
}

// Never returns: the child process exits with whatever RunPlatform returns, which the tests match
// against 0 or 255.
[[noreturn]] void RunProgram(std::function<void(Window&)> created) {
  on_created = std::move(created);
  // Kept static so the pointers handed to RunPlatform stay valid for the rest of the process.
  static int argc = 1;
  static char name[] = "tazmel-test";
  static char* argv[] = {name, nullptr};
  std::exit(RunPlatform(argc, argv, TazmelResources(), TestEntry));
}

// Finds a named control of the window and returns the Qt widget behind it, for QTest to click or
// type into.
QWidget* Control(Window& window, const char* name) {
  return toolkit::WidgetOf(window.Get<toolkit::Control>(name));
}

}  // namespace

TEST(LifeCycle, CreatedComesFirstWhileHiddenThenOnePositionChangedThenTheWindowShows) {
  EXPECT_EXIT(RunProgram([](Window& window) {
                Later([&window] { Say(window.Visible() ? "loop shown" : "loop hidden"); });
                RequestWindowDestroy(window);  // carried out only once the loop runs
                // The request made inside Created must not take effect yet: the expected output
                // has "still there", then the one position change while hidden, then the queued
                // call sees the window shown.
                Say(toolkit::IsDestroyed(window) ? "gone at once" : "still there");
              }),
              testing::ExitedWithCode(0),
              "@bound\n@created hidden\n@still there\n@moved hidden\n@loop shown\n@released\n$");
}

struct WayToEnd {
  const char* name;
  std::function<void(Window&)> act;
  friend void PrintTo(const WayToEnd& way, std::ostream* os) { *os << way.name; }
};

class EndsInOrder : public testing::TestWithParam<WayToEnd> {};

TEST_P(EndsInOrder, ExitsWithZeroAndReleasesOnce) {
  // The action is queued so it runs once the loop has shown the window; the pattern ends with one
  // "released" line, so every way must exit with 0 and run the exit routine exactly once.
  EXPECT_EXIT(RunProgram([](Window& window) { Later([&window] { GetParam().act(window); }); }),
              testing::ExitedWithCode(0), "@bound\n@created hidden\n@moved hidden\n@released\n$");
}

INSTANTIATE_TEST_SUITE_P(
    Ways, EndsInOrder,
    testing::Values(
        WayToEnd{"ExitButton",
                 [](Window& w) {
                   // The program's exit button handler, as bound in the real window.
                   w.Get<toolkit::Button>("按钮_退出").Clicked = [&w] { RequestWindowDestroy(w); };
                   // The click goes through Qt, so the Clicked handler set on the line above is
                   // what runs.
                   QTest::mouseClick(Control(w, "按钮_退出"), Qt::LeftButton);
                 }},
        WayToEnd{"CloseBoxOrSystemMenu", [](Window& w) { toolkit::WidgetOf(w)->close(); }},
        WayToEnd{"EscInThePlaylist",
                 [](Window& w) { QTest::keyClick(Control(w, "列表框1"), Qt::Key_Escape); }},
        WayToEnd{"TwoDestroyRequests",
                 [](Window& w) {
                   RequestWindowDestroy(w);
                   // A second request for the same window must not run the exit routine a second
                   // time.
                   RequestWindowDestroy(w);
                 }},
        WayToEnd{"DestroyRequestAfterTheWindowIsGone",
                 [](Window& w) {
                   toolkit::WidgetOf(w)->close();
                   // The window is already closed when this request comes, and the output must
                   // still show a single release.
                   RequestWindowDestroy(w);
                 }}),
    [](const testing::TestParamInfo<WayToEnd>& info) { return std::string(info.param.name); });

TEST(LifeCycle, MessageLoopReturnsAtOnceWhenNoWindowIsLoaded) {
  auto entry = [] {
    PreparePlatform();
    SetExitRoutine(Released);
    // No window was loaded, so the loop must return at once, and the exit routine still runs after
    // the entry returns.
    RunMessageLoop();
    Say("loop returned");
    return 0;
  };
  static int argc = 1;
  static char name[] = "tazmel-test";
  static char* argv[] = {name, nullptr};
  EXPECT_EXIT(std::exit(RunPlatform(argc, argv, TazmelResources(), entry)),
              testing::ExitedWithCode(0), "@loop returned\n@released\n$");
}

namespace {
// Closes the error box once it is up, telling what it showed.
void AnswerErrorBox() {
  // Polls every 50 ms until a message box is the active modal widget, because it is armed before
  // ReportFatalError opens the box.
  QTimer::singleShot(50, [] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return AnswerErrorBox();
    // The box's text goes on its own bracketed line so the pattern can match its \r\n line breaks.
    std::fprintf(stderr, "@box [%s] icon %d parent %d\n[%s]\n",
                 box->windowTitle().toUtf8().constData(), static_cast<int>(box->icon()),
                 box->parentWidget() != nullptr, box->text().toUtf8().constData());
    std::fflush(stderr);
    // Accepting closes the box; the expected output shows the process then exits with 255 and no
    // "released" line.
    box->accept();
  });
}
}  // namespace

// Exit code 255 is -1 cut to the low 8 bits of the exit status; "@clicks 0" shows that the click
// at 10 ms never reached the pause button's handler while the box was up.
TEST(LifeCycle, FatalErrorShowsTheBoxThenExitsWithMinusOneWithoutTheExitRoutine) {
  EXPECT_EXIT(RunProgram([](Window& window) {
                int clicks = 0;
                window.Get<toolkit::Button>("按钮_暂停").Clicked = [&clicks] { ++clicks; };
                AnswerErrorBox();
                QTimer::singleShot(10, [&window] {
                  QTest::mouseClick(Control(window, "按钮_暂停"), Qt::LeftButton);
                });
                QTimer::singleShot(20, [&clicks] { std::fprintf(stderr, "@clicks %d\n", clicks); });
                ReportFatalError("载入启动窗口失败", 0);
              }),
              testing::ExitedWithCode(255),
              "@bound\n@created hidden\n@clicks 0\n@box \\[错误\\] icon 3 parent 0\n"
              "\\[运行时出错!\r\n\r\n错误信息：载入启动窗口失败\r\n\\]\n$");
}

TEST(LifeCycle, AllocationFailureNamesTheSizeAskedFor) {
  EXPECT_EXIT(RunProgram([](Window&) {
                AnswerErrorBox();
                // Only the tail of the output is matched: the box text must name the byte count
                // that was passed, here 1234.
                ReportAllocationFailure(1234);
              }),
              testing::ExitedWithCode(255), "错误信息：分配 1234 字节内存失败!\r\n\\]\n$");
}
