// The fatal end: the error box (or standard error, before the toolkit has a display), then the
// platform's clean-ups, and the process ends with -1 without its exit routine.
#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>

#include "platform/fatal_error.h"
#include "platform/program_end.h"
#include "platform/toolkit/internal/events.h"
#include "platform/toolkit/internal/life_cycle_state.h"

void ReportFatalError(std::string_view message, int code) {
  toolkit::RaiseSuppression();  // never lowered again
  toolkit::LifeCycleState& state = toolkit::LifeCycle();
  state.ending_fatally = true;
  if (!QApplication::instance() || !state.toolkit_ready) {
    // Before the toolkit has a display there is no box to show; say it where a person can see it.
    std::fputs(FatalErrorText(message, code).c_str(), stderr);
  } else {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("错误"),
                    QString::fromStdString(FatalErrorText(message, code)), QMessageBox::Ok,
                    nullptr);
    box.exec();
  }
  DiscardExitRoutine();
  RunPlatformCleanUps();
  std::fflush(nullptr);
  std::_Exit(-1);
}
