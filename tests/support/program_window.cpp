/*
 * Test helpers that drive the real program through Qt. LoadProgramWindow prepares the platform and
 * loads the start-up window the way the program starts. AnswerFolderPicker answers a modal folder
 * picker from a timer, since the test itself is blocked while the dialog runs. ClickRow clicks a
 * list row through its viewport.
 */
#include "tests/support/program_window.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QTimer>

#include "app/entry_routine.h"
#include "platform/audio/playback_service.h"
#include "platform/files/program_directory.h"
#include "platform/toolkit/internal/control_access.h"
#include "platform/toolkit/life_cycle.h"
#include "tests/support/qt_helpers.h"
#include "ui/main_window.h"

namespace testing_support {

toolkit::Window& LoadProgramWindow(const std::string& program_directory) {
  // Static, so the pointers handed to SetPlatformArguments stay valid for the whole process,
  // whatever the platform keeps of them.
  static int argc = 1;
  static char name[] = "tazmel-test";
  static char* argv[] = {name, nullptr};
  EnsureApplication();
  // The previous window's song ends first, as at the program's end: its playback reports to a
  // label that goes with that window.
  if (StartupWindow()) PlayFile("", MainWindow().标签1);
  SetPlatformArguments(argc, argv, TazmelResources());
  PreparePlatform();
  files::UseProgramDirectory(program_directory);
  LoadStartupWindow(StartupWindowTemplate());
  return *StartupWindow();
}

void AnswerFolderPicker(const std::string& folder, const std::function<void()>& before) {
  // The picker is modal, so the 20 ms timer fires inside the dialog's own event loop. Until the
  // active modal widget is the dialog named "folder-picker", the function schedules itself again,
  // and it waits with no time limit.
  QTimer::singleShot(20, [folder, before] {
    auto* picker = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!picker || picker->objectName() != QStringLiteral("folder-picker"))
      return AnswerFolderPicker(folder, before);
    // `before` runs while the picker is still open, even when the picker is then cancelled.
    if (before) before();
    if (folder.empty()) return picker->reject();
    // This needs the picker to have a line edit named "fileNameEdit". Typing into it and pressing
    // Return accepts the folder as a user would.
    auto* field = picker->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    field->setText(QString::fromStdString(folder));
    QTest::keyClick(field, Qt::Key_Return);
  });
}

void ClickRow(toolkit::ListBox& list, int row) {
  auto* view = static_cast<QListView*>(toolkit::WidgetOf(list));
  // The click lands at the centre of the row's rectangle as the view draws it, in viewport
  // coordinates, so the view's own selection handling runs.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                    view->visualRect(view->model()->index(row, 0)).center());
}

}  // namespace testing_support
