/*
 * Qt setup shared by widget tests. It makes one QApplication per process with the Fusion style and
 * the compiled-in assets. It then builds MainWindow from its template, optionally shows it, and
 * offers a polling wait that keeps events flowing.
 */
#include "tests/support/qt_helpers.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include "platform/toolkit/internal/control_access.h"
#include "platform/toolkit/internal/window_builder.h"
#include "ui/main_window_template.h"

// Q_INIT_RESOURCE has to be called outside any namespace, hence this free static function.
static void LoadAssets() { Q_INIT_RESOURCE(assets); }

namespace testing_support {

void EnsureApplication() {
  static int argc = 1;
  static char name[] = "tazmel-test";
  static char* argv[] = {name, nullptr};
  if (!QApplication::instance()) {
    QApplication::setStyle(QStringLiteral("Fusion"));
    // Never deleted, so the application lives until the process ends; the static argc and argv
    // outlive it as QApplication requires.
    new QApplication(argc, argv);
    LoadAssets();
  }
}

std::unique_ptr<toolkit::Window> BuildMainWindow() {
  EnsureApplication();
  return toolkit::BuildWindow(MainWindowTemplate());
}

std::unique_ptr<toolkit::Window> ShowMainWindow() {
  auto window = BuildMainWindow();
  toolkit::ShowFirstTime(*window);
  return window;
}

QWidget* WidgetOf(toolkit::Window& window, const std::string& name) {
  return toolkit::WidgetOf(window.Get<toolkit::Control>(name));
}

bool WaitUntil(const std::function<bool()>& condition, int milliseconds) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > milliseconds) return false;
    // qWait processes events while it waits, so posted events and timers run between checks. The
    // deadline is checked only after the condition fails.
    QTest::qWait(5);
  }
  return true;
}

}  // namespace testing_support
