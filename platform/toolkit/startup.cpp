// Preparing the platform: the toolkit made on a display, its settings and fonts, the program's
// directory, and the window descriptions checked before anything is loaded.
#include <signal.h>

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QSettings>
#include <cstring>

#include "platform/fatal_error.h"
#include "platform/files/program_directory.h"
#include "platform/memory/internal/heap.h"
#include "platform/program_resources.h"
#include "platform/toolkit/internal/display_choice.h"
#include "platform/toolkit/internal/life_cycle_state.h"
#include "platform/toolkit/internal/toolkit_environment.h"
#include "platform/toolkit/life_cycle.h"

namespace {

bool TemplatesReadable(const ProgramResources& resources) {
  if (resources.windows.empty()) return false;
  for (const toolkit::WindowTemplate* window : resources.windows) {
    if (!window || window->controls.empty() ||
        !QFile::exists(QString::fromUtf8(window->background)) ||
        !QFile::exists(QString::fromUtf8(window->icon)))
      return false;
  }
  return true;
}

QtMessageHandler toolkit_messages = nullptr;

bool wayland_in_reserve = false;  // while the toolkit is made with the X server asked for first

// The toolkit ends the process on its own when it cannot reach a display (no X server, no
// Wayland compositor, no platform plugin). While it is being made, its fatal message is ours.
void FatalWhileMakingToolkit(QtMsgType type, const QMessageLogContext& context,
                             const QString& message) {
  if (type == QtFatalMsg) ReportFatalError(message.toStdString(), 0);
  // An X server named but gone, where the session's Wayland display serves: nothing to report.
  if (wayland_in_reserve && context.category &&
      (!std::strcmp(context.category, "qt.qpa.xcb") ||
       !std::strcmp(context.category, "qt.qpa.plugin")))
    return;
  if (toolkit_messages) toolkit_messages(type, context, message);
}

}  // namespace

void PreparePlatform() {
  Q_INIT_RESOURCE(assets);
  // A write past a file-size limit fails like a full disk instead of killing the program: the
  // configuration file is then kept as it was.
  signal(SIGXFSZ, SIG_IGN);
  toolkit::LifeCycleState& state = toolkit::LifeCycle();
  if (!QApplication::instance()) {
    memory::KeepHeapSmall();  // before the toolkit starts its threads
    // Widgets are drawn by Qt itself, whatever desktop theme is installed.
    QApplication::setStyle(QStringLiteral("Fusion"));
    toolkit_messages = qInstallMessageHandler(FatalWhileMakingToolkit);
    {
      toolkit::X11WhereThereIsOne on_x11;
      toolkit::ToolkitEnvironment settings;
      wayland_in_reserve = on_x11.Chosen();
      state.application = std::make_unique<QApplication>(state.argc, state.argv);
      wayland_in_reserve = false;
    }
    qInstallMessageHandler(toolkit_messages);
  }
  state.toolkit_ready = true;
  // The program writes nothing but its configuration file. Qt's file dialog would keep its
  // history and last folder in the user's settings: those are put where no file can ever be made.
  for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
    QSettings::setPath(format, QSettings::UserScope, QStringLiteral("/dev/null"));
  qApp->setQuitOnLastWindowClosed(false);
  const ProgramResources& resources = CurrentResources();
  QCoreApplication::setApplicationName(QString::fromUtf8(resources.product_name));
  QCoreApplication::setApplicationVersion(QString::fromUtf8(resources.version));
  qApp->setProperty("description", QString::fromUtf8(resources.description));
  qApp->setProperty("comments", QString::fromUtf8(resources.comments));
  // "宋体" is the classic Chinese serif face; here a Ming face stands in for it.
  QFont::insertSubstitutions(QStringLiteral("宋体"),
                             {QStringLiteral("AR PL UMing CN"), QStringLiteral("AR PL UMing TW")});
  files::ComputeProgramDirectory();
  if (!TemplatesReadable(resources)) ReportFatalError("载入窗口模板数据段出错!", 0);
}
