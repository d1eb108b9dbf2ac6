// The tray icon and the window's visibility under a real X server, window manager and tray,
// clicked with real input events (xdotool).
#include "platform/toolkit/internal/tray.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QFile>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <tuple>
#include <vector>

#include "platform/toolkit/internal/control_access.h"
#include "platform/toolkit/life_cycle.h"
#include "platform/toolkit/tray_icon.h"
#include "tests/support/child_process.h"
#include "tests/support/program_window.h"
#include "tests/support/qt_helpers.h"
#include "tests/support/temp_folder.h"
#include "ui/main_window.h"

using namespace testing_support;

namespace {

struct Rect {
  int x = -1, y = -1, width = 0, height = 0;
};

Rect Geometry(const std::string& window) {
  std::string info = CommandOutput("xwininfo -id " + window);
  Rect r;
  std::smatch m;
  if (std::regex_search(info, m, std::regex(R"(Absolute upper-left X:\s+(-?\d+))")))
    r.x = std::stoi(m[1]);
  if (std::regex_search(info, m, std::regex(R"(Absolute upper-left Y:\s+(-?\d+))")))
    r.y = std::stoi(m[1]);
  if (std::regex_search(info, m, std::regex(R"(Width:\s+(\d+))"))) r.width = std::stoi(m[1]);
  if (std::regex_search(info, m, std::regex(R"(Height:\s+(\d+))"))) r.height = std::stoi(m[1]);
  return r;
}

// The icon's window docked in the tray: ours, and small.
std::string TrayIconWindow() {
  // A window that goes away while xdotool looks stops it with an X error before it prints an id:
  // such a search tells nothing, not "no icon", and is made again.
  std::string ids;
  for (int tries = 0; tries < 100; ++tries) {
    ids = CommandOutput("xdotool search --classname tazmel 2>&1");
    if (ids.find("X Error") == std::string::npos) break;
  }
  std::istringstream lines(ids);
  std::string id;
  while (std::getline(lines, id)) {
    Rect r = Geometry(id);
    if (r.width > 0 && r.width <= 32 && r.x > 0) return id;
  }
  return "";
}

// Asks the window manager to minimise the window, as its title bar's button does.
void Minimise(QWidget* top) {
  CommandOutput("xdotool windowminimize " + std::to_string(top->winId()));
}

class Tray : public testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs the headless bench's X server";
    LoadProgramWindow(program.Path());
    w = &MainWindow();
    top = toolkit::WidgetOf(w->窗口);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(top));
    auto handler = w->窗口.TrayEvent;
    w->窗口.TrayEvent = [this, handler](int code) {
      codes.push_back(code);
      handler(code);
    };
  }
  void TearDown() override {
    if (w && !toolkit::IsDestroyed(w->窗口)) toolkit::WidgetOf(w->窗口)->close();
  }
  // Clicks the tray icon with `button` (1 left, 3 right), `times` times in quick succession, and
  // waits until `reports` codes have come.
  void ClickTray(int button, int times, size_t reports) {
    std::string icon;
    ASSERT_TRUE(WaitUntil([&] { return !(icon = TrayIconWindow()).empty(); }));
    Rect r = Geometry(icon);
    size_t before = codes.size();
    CommandOutput("xdotool mousemove " + std::to_string(r.x + r.width / 2) + " " +
                  std::to_string(r.y + r.height / 2) + " click --repeat " + std::to_string(times) +
                  " --delay 60 " + std::to_string(button));
    AwaitCodes(before + reports);
  }
  // Waits until `count` codes have come; then lets the double-click time pass, since a click
  // within it would make a double click with the last one.
  void AwaitCodes(size_t count) {
    EXPECT_TRUE(WaitUntil([&] { return codes.size() >= count; }))
        << "codes so far: " << codes.size();
    QTest::qWait(QApplication::doubleClickInterval() + 100);
  }
  void ClickTray(int button) { ClickTray(button, 1, 1); }
  QPoint OuterTopLeft() { return top->frameGeometry().topLeft(); }

  TempFolder program;
  MainWindowControls* w = nullptr;
  QWidget* top = nullptr;
  std::vector<int> codes;
};

// The window is the one the window manager shows as active, the one that has the keyboard. (Qt's
// own idea of its active window can lag behind when a window is hidden and shown again quickly.)
bool InFront(QWidget* top) {
  return std::strtoull(CommandOutput("xdotool getactivewindow").c_str(), nullptr, 10) ==
             top->winId() &&
         std::strtoull(CommandOutput("xdotool getwindowfocus").c_str(), nullptr, 10) ==
             top->winId();
}

bool Centred(QWidget* top) {
  return WaitUntil([top] {
    QRect screen = top->screen()->geometry();
    QRect outer = top->frameGeometry();
    return outer.topLeft() == screen.topLeft() + QPoint((screen.width() - outer.width()) / 2,
                                                        (screen.height() - outer.height()) / 2);
  });
}

}  // namespace

TEST_F(Tray, ALeftClickHidesTheWindowAndAnotherBringsItBackCentred) {
  ASSERT_TRUE(Centred(top));
  EXPECT_EQ(OuterTopLeft(), QPoint(734, 372));  // 452 x 335 on 1920 x 1080
  top->move(0, 0);                              // as a user dragging it to a corner
  ASSERT_TRUE(WaitUntil([&] { return OuterTopLeft() == QPoint(0, 0); }));
  ClickTray(1);
  EXPECT_FALSE(w->窗口.Visible());
  ClickTray(1);
  ASSERT_TRUE(WaitUntil([&] { return w->窗口.Visible() && InFront(top); }));
  EXPECT_TRUE(Centred(top));
  EXPECT_EQ(w->窗口.WindowState(), 0);
  EXPECT_EQ(codes, (std::vector<int>{1, 1}));
}

TEST_F(Tray, ADoubleClickDeliversOneTwoOneAndEndsAsItBegan) {
  ClickTray(1, 2, 3);
  EXPECT_EQ(codes, (std::vector<int>{1, 2, 1}));
  EXPECT_TRUE(w->窗口.Visible());
}

TEST_F(Tray, ARightClickChangesNothingAndOpensNoMenu) {
  ClickTray(3);
  EXPECT_EQ(codes, std::vector<int>{3});
  EXPECT_TRUE(w->窗口.Visible());
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST_F(Tray, MinimisingHidesTheWindowAndAClickBringsItBackRestored) {
  ASSERT_TRUE(WaitUntil([] { return !TrayIconWindow().empty(); }));
  Minimise(top);
  ASSERT_TRUE(WaitUntil([&] { return !w->窗口.Visible(); }));
  EXPECT_EQ(w->窗口.WindowState(), 2);
  ClickTray(1);
  ASSERT_TRUE(WaitUntil([&] {
    return w->窗口.Visible() && w->窗口.WindowState() == 0 && InFront(top);
  })) << "visible "
      << w->窗口.Visible() << ", state " << w->窗口.WindowState()
      << ", the window manager's active window " << CommandOutput("xdotool getactivewindow")
      << ", ours " << top->winId();
  EXPECT_TRUE(Centred(top)) << top->frameGeometry().x() << "," << top->frameGeometry().y() << " "
                            << top->frameGeometry().width() << "x" << top->frameGeometry().height()
                            << " client " << top->geometry().x() << "," << top->geometry().y();
}

TEST_F(Tray, TheIconGoesWithTheWindow) {
  ASSERT_TRUE(WaitUntil([] { return !TrayIconWindow().empty(); }));
  top->close();
  EXPECT_TRUE(toolkit::IsDestroyed(w->窗口));
  EXPECT_TRUE(WaitUntil([] { return TrayIconWindow().empty(); }));
}

TEST(TrayIcon, AnIconIsMadeOnlyFromIconFileBytes) {
  EnsureApplication();
  auto window = BuildMainWindow();
  std::string_view garbage("not an icon at all");
  std::string cursor_header("\0\0\2\0\0\0", 6);  // a cursor file with no entries
  SetTrayIcon(*window, &garbage);
  EXPECT_FALSE(toolkit::HasTrayIcon(*window));
  std::string_view no_entries(cursor_header);
  SetTrayIcon(*window, &no_entries);
  EXPECT_FALSE(toolkit::HasTrayIcon(*window));
}

std::string ProgramIcon() {
  EnsureApplication();  // which loads the program's resources
  QFile file(":/assets/tazmel.ico");
  return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

// At 1x the tray is given the 16-pixel picture only; on a scaled screen every picture, so that it
// draws the icon from a larger one instead of enlarging the smallest.
TEST(TrayIcon, AScaledScreenIsGivenEveryPicture) {
  EnsureApplication();
  std::string icon = ProgramIcon();
  ASSERT_EQ(icon.size(), 99678u);
  struct Case {
    qreal ratio;
    std::vector<int> widths;
  } cases[] = {{1, {16}}, {1.5, {128, 64, 48, 32, 16}}, {2, {128, 64, 48, 32, 16}}};
  for (const Case& c : cases) {
    std::vector<int> widths;
    for (const QImage& image : toolkit::TrayIconImages(icon, c.ratio))
      widths.push_back(image.width());
    EXPECT_EQ(widths, c.widths) << c.ratio;
  }
}

// Under a bench without a tray: minimising only minimises.
TEST(NoTray, MinimisingNeverHidesAWindowThatNothingCouldBringBack) {
  if (std::getenv("TAZMEL_BENCH_TRAY_PID")) GTEST_SKIP() << "runs in a bench without a tray";
  TempFolder program;
  LoadProgramWindow(program.Path());
  QWidget* top = toolkit::WidgetOf(MainWindow().窗口);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(top));
  Minimise(top);
  ASSERT_TRUE(WaitUntil([&] { return MainWindow().窗口.WindowState() == 2; }));
  QTest::qWait(500);
  EXPECT_TRUE(MainWindow().窗口.Visible());
  top->close();
}

// A tray that quits while the window is hidden: the window comes back.
TEST(TrayQuits, AHiddenWindowIsShownAgain) {
  const char* tray = std::getenv("TAZMEL_BENCH_TRAY_PID");
  if (!tray || !std::getenv("TAZMEL_TRAY_MAY_QUIT")) GTEST_SKIP() << "runs in a bench of its own";
  TempFolder program;
  LoadProgramWindow(program.Path());
  QWidget* top = toolkit::WidgetOf(MainWindow().窗口);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(top));
  ASSERT_TRUE(WaitUntil([] { return !TrayIconWindow().empty(); }));
  Minimise(top);
  ASSERT_TRUE(WaitUntil([&] { return !MainWindow().窗口.Visible(); }));
  kill(std::atoi(tray), SIGTERM);
  EXPECT_TRUE(WaitUntil([&] { return MainWindow().窗口.Visible(); }));
  top->close();
}

namespace {

// Starts a program of the test's own: argv's first is found on the PATH, argv ends with nullptr.
pid_t Start(const std::vector<const char*>& argv) {
  pid_t pid = fork();
  if (pid == 0) {
    execvp(argv[0], const_cast<char* const*>(argv.data()));
    _exit(127);
  }
  return pid;
}

// A notification area of the test's own, started as the bench starts its one.
pid_t StartTray() {
  return Start({"trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height",
                "24", "--SetDockType", "true", nullptr});
}

void StopTray(pid_t pid) {
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

// A test that starts notification areas of its own; the last one ends with the test.
class OwnTray : public Tray {
 protected:
  void TearDown() override {
    Tray::TearDown();
    if (tray_ > 0) StopTray(tray_);
  }
  pid_t tray_ = -1;
};

struct TrayHistory {
  const char* name;
  bool tray_at_start;  // the bench's tray is there when the window is made
  int restarts;        // notification areas started after the window, each ending the one before
};

class TrayComesAndGoes : public OwnTray, public testing::WithParamInterface<TrayHistory> {
 protected:
  void SetUp() override {
    if (!std::getenv("TAZMEL_TRAY_MAY_QUIT")) GTEST_SKIP() << "runs in a bench of its own";
    const char* bench_tray = std::getenv("TAZMEL_BENCH_TRAY_PID");
    if (GetParam().tray_at_start != (bench_tray != nullptr))
      GTEST_SKIP() << "runs in another bench";
    Tray::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (bench_tray) {
      ASSERT_TRUE(WaitUntil([] { return !TrayIconWindow().empty(); }));
    }
    for (int i = 0; i < GetParam().restarts; ++i) {
      if (i > 0) {
        StopTray(tray_);
      } else if (bench_tray) {
        kill(std::atoi(bench_tray), SIGTERM);
      }
      ASSERT_TRUE(WaitUntil([] { return !QSystemTrayIcon::isSystemTrayAvailable(); }));
      tray_ = StartTray();
      ASSERT_TRUE(WaitUntil(
          [] { return QSystemTrayIcon::isSystemTrayAvailable() && !TrayIconWindow().empty(); }));
    }
  }
};

}  // namespace

// However often the notification area came and went, the icon it shows now answers as the first
// one did, and a minimised window hidden there comes back with a click.
TEST_P(TrayComesAndGoes, TheIconShownNowAnswersEveryClick) {
  ClickTray(1);
  EXPECT_FALSE(w->窗口.Visible());
  ClickTray(1);
  EXPECT_TRUE(WaitUntil([&] { return w->窗口.Visible(); }));
  ClickTray(1, 2, 3);
  ClickTray(3);
  EXPECT_EQ(codes, (std::vector<int>{1, 1, 1, 2, 1, 3}));
  EXPECT_TRUE(w->窗口.Visible());
  Minimise(top);
  ASSERT_TRUE(WaitUntil([&] { return !w->窗口.Visible(); }));
  ClickTray(1);
  EXPECT_TRUE(WaitUntil([&] { return w->窗口.Visible() && w->窗口.WindowState() == 0; }));
}

INSTANTIATE_TEST_SUITE_P(Histories, TrayComesAndGoes,
                         testing::Values(TrayHistory{"RestartedThreeTimes", true, 3},
                                         TrayHistory{"StartedAfterTheWindow", false, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

// A desktop whose notification area is a D-Bus one: the watcher program named by
// TAZMEL_SNI_WATCHER is started before the window, and clicks come as the panel's calls.
class DBusTray : public Tray {
 protected:
  void SetUp() override {
    if (!std::getenv("TAZMEL_SNI_WATCHER"))
      GTEST_SKIP() << "runs in a bench of its own, with a D-Bus notification area";
    StartArea();
    Tray::SetUp();
    ASSERT_TRUE(WaitUntil(
        [&] { return !(item_ = Item()).isEmpty() && toolkit::TrayCanBringBack(w->窗口); }));
  }
  // options: the watcher's own, for panels at odd moments.
  void StartArea(std::vector<const char*> options = {}) {
    options.insert(options.begin(), std::getenv("TAZMEL_SNI_WATCHER"));
    options.push_back(nullptr);
    watcher_ = Start(options);
    EnsureApplication();
    ASSERT_TRUE(WaitUntil([] {
      return QDBusConnection::sessionBus()
          .interface()
          ->isServiceRegistered("org.kde.StatusNotifierWatcher")
          .value();
    }));
  }
  void TearDown() override {
    Tray::TearDown();
    if (watcher_ > 0) StopTray(watcher_);
  }
  // The panel's calls for `times` quick clicks of a button (1 left, 3 right), sent together from a
  // connection of the panel's own; waits until `reports` codes have come.
  void ClickIcon(int button, int times, size_t reports) {
    QDBusConnection panel = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "panel");
    size_t before = codes.size();
    for (int i = 0; i < times; ++i) {
      auto call = QDBusMessage::createMethodCall(
          item_.section('/', 0, 0), "/" + item_.section('/', 1), "org.kde.StatusNotifierItem",
          button == 1 ? "Activate" : "ContextMenu");
      call << 100 << 10;
      panel.send(call);
    }
    AwaitCodes(before + reports);
  }
  static QString Item() {
    QDBusInterface watcher("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                           "org.kde.StatusNotifierWatcher",
                           QDBusConnection::connectToBus(QDBusConnection::SessionBus, "panel"));
    QStringList items = watcher.property("RegisteredStatusNotifierItems").toStringList();
    return items.isEmpty() ? QString() : items.first();
  }
  pid_t watcher_ = -1;
  QString item_;
};

}  // namespace

TEST_F(DBusTray, AClickADoubleClickAndARightClickGiveTheCodesOfAnX11Tray) {
  ClickIcon(1, 1, 1);
  EXPECT_FALSE(w->窗口.Visible());
  ClickIcon(1, 1, 1);
  EXPECT_TRUE(WaitUntil([&] { return w->窗口.Visible(); }));
  ClickIcon(1, 2, 3);
  ClickIcon(3, 1, 1);
  EXPECT_EQ(codes, (std::vector<int>{1, 1, 1, 2, 1, 3}));
  EXPECT_TRUE(w->窗口.Visible());
}

// The panel draws the icon from its pixels: the 16-pixel picture, each pixel's alpha, red, green
// and blue in this order.
TEST_F(DBusTray, ThePanelIsGivenTheSixteenPixelPictureInNetworkOrder) {
  auto get = QDBusMessage::createMethodCall(item_.section('/', 0, 0), "/" + item_.section('/', 1),
                                            "org.freedesktop.DBus.Properties", "Get");
  get << "org.kde.StatusNotifierItem"
      << "IconPixmap";
  // Answered by the window's own thread, which must go on running meanwhile.
  QDBusPendingCall pending =
      QDBusConnection::connectToBus(QDBusConnection::SessionBus, "panel").asyncCall(get);
  ASSERT_TRUE(WaitUntil([&] { return pending.isFinished(); }));
  QDBusMessage reply = pending.reply();
  ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
  QVariant value = reply.arguments().value(0).value<QDBusVariant>().variant();
  ASSERT_EQ(value.userType(), qMetaTypeId<QDBusArgument>()) << value.typeName();
  const auto pictures = value.value<QDBusArgument>();  // const: read, not written
  std::vector<std::tuple<int, int, QByteArray>> got;
  pictures.beginArray();
  while (!pictures.atEnd()) {
    int width = 0, height = 0;
    QByteArray argb;
    pictures.beginStructure();
    pictures >> width >> height >> argb;
    pictures.endStructure();
    got.emplace_back(width, height, argb);
  }
  pictures.endArray();
  std::vector<QImage> expected = toolkit::TrayIconImages(ProgramIcon(), 1);
  ASSERT_EQ(got.size(), 1u);
  ASSERT_EQ(expected.size(), 1u);
  QImage image = expected[0].convertToFormat(QImage::Format_ARGB32);
  QByteArray bytes;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      QRgb pixel = image.pixel(x, y);
      bytes.append(char(qAlpha(pixel)))
          .append(char(qRed(pixel)))
          .append(char(qGreen(pixel)))
          .append(char(qBlue(pixel)));
    }
  EXPECT_EQ(std::get<0>(got[0]), 16);
  EXPECT_EQ(std::get<1>(got[0]), 16);
  EXPECT_EQ(std::get<2>(got[0]), bytes);
}

// The desktop's area quits (an X11 tray may still be there, but the icon never moves to it): a
// hidden window comes back, and minimising then only minimises.
TEST_F(DBusTray, AnAreaThatQuitsGivesTheWindowBackAndMinimisingThenOnlyMinimises) {
  ClickIcon(1, 1, 1);
  ASSERT_FALSE(w->窗口.Visible());
  StopTray(watcher_);
  watcher_ = -1;
  ASSERT_TRUE(WaitUntil([&] { return w->窗口.Visible(); }));
  // Asked again now and then: the window manager drops a request that comes while it is still
  // bringing the window back.
  QElapsedTimer asked;
  ASSERT_TRUE(WaitUntil([&] {
    if (!asked.isValid() || asked.elapsed() > 2000) {
      Minimise(top);
      asked.start();
    }
    return w->窗口.WindowState() == 2;
  }));
  QCoreApplication::sendPostedEvents();
  EXPECT_TRUE(w->窗口.Visible());
}

namespace {

// A panel started after the program, as autostart may do: the window is made while no
// notification area of either kind is there.
class LateDBusTray : public DBusTray {
 protected:
  void SetUp() override {
    if (!std::getenv("TAZMEL_SNI_WATCHER") || std::getenv("TAZMEL_BENCH_TRAY_PID"))
      GTEST_SKIP() << "runs in a bench of its own, without a tray";
    // Not DBusTray's SetUp, which would start a notification area of its own.
    Tray::SetUp();  // NOLINT(bugprone-parent-virtual-call)
  }
};

// A bench whose tray starts only after the window.
class LateTray : public OwnTray {
 protected:
  void SetUp() override {
    if (!std::getenv("TAZMEL_TRAY_MAY_QUIT") || std::getenv("TAZMEL_BENCH_TRAY_PID"))
      GTEST_SKIP() << "runs in a bench of its own, without a tray";
    Tray::SetUp();
  }
};

}  // namespace

// Minimised while there was no tray, the window stayed in the taskbar; once a tray has come, one
// click on its icon brings the window back.
TEST_F(LateTray, AWindowMinimisedBeforeTheTrayCameComesBackWithOneClick) {
  Minimise(top);
  ASSERT_TRUE(WaitUntil([&] { return w->窗口.WindowState() == 2; }));
  ASSERT_TRUE(w->窗口.Visible());
  tray_ = StartTray();
  ClickTray(1);
  EXPECT_TRUE(WaitUntil([&] { return w->窗口.Visible() && w->窗口.WindowState() == 0; }));
  EXPECT_EQ(codes, std::vector<int>{1});
}

// The icon goes to the area as soon as it comes, answers its clicks, and a minimised window
// hides there; the area started again gets the icon again.
TEST_F(LateDBusTray, TheIconGoesToAnAreaThatCameAfterTheWindowAndBackAfterItsRestart) {
  ASSERT_NO_FATAL_FAILURE(StartArea());
  // Listed, and the program has heard that a panel shows it.
  ASSERT_TRUE(
      WaitUntil([&] { return !(item_ = Item()).isEmpty() && toolkit::TrayCanBringBack(w->窗口); }));
  ClickIcon(1, 1, 1);
  EXPECT_FALSE(w->窗口.Visible());
  ClickIcon(1, 1, 1);
  ASSERT_TRUE(WaitUntil([&] { return w->窗口.Visible(); }));
  Minimise(top);
  ASSERT_TRUE(WaitUntil([&] { return !w->窗口.Visible(); }));
  StopTray(watcher_);
  ASSERT_NO_FATAL_FAILURE(StartArea());
  ASSERT_TRUE(
      WaitUntil([&] { return !(item_ = Item()).isEmpty() && toolkit::TrayCanBringBack(w->窗口); }));
  ClickIcon(1, 1, 1);
  EXPECT_TRUE(WaitUntil([&] { return w->窗口.Visible() && w->窗口.WindowState() == 0; }));
  EXPECT_EQ(codes, (std::vector<int>{1, 1, 1}));
}

namespace {

// Panels as desktops have them at odd moments, each started before the window with the watcher's
// options for it.
class OddPanel : public DBusTray {
 protected:
  void SetUp() override {
    if (!std::getenv("TAZMEL_SNI_WATCHER") || std::getenv("TAZMEL_BENCH_TRAY_PID"))
      GTEST_SKIP() << "runs in a bench of its own, without a tray";
  }
  void TearDown() override {
    if (watcher_ > 0) kill(watcher_, SIGCONT);
    for (pid_t other : others_) StopTray(other);
    DBusTray::TearDown();
  }
  // Not DBusTray's SetUp, which would start a notification area of its own.
  void MakeWindow() { Tray::SetUp(); }  // NOLINT(bugprone-parent-virtual-call)
  bool Shown() { return !(item_ = Item()).isEmpty() && toolkit::TrayCanBringBack(w->窗口); }
  static QString Owner() {
    return QDBusConnection::sessionBus()
        .interface()
        ->serviceOwner("org.kde.StatusNotifierWatcher")
        .value();
  }
  std::vector<pid_t> others_;
};

}  // namespace

// A panel frozen while the program starts: the window comes at once, not after the bus gives up
// on the panel, and the icon reaches the panel once it runs again.
TEST_F(OddPanel, AFrozenPanelHoldsNeitherTheWindowNorTheIcon) {
  ASSERT_NO_FATAL_FAILURE(StartArea());
  kill(watcher_, SIGSTOP);
  QElapsedTimer made;
  made.start();
  MakeWindow();
  EXPECT_LT(made.elapsed(), 10000);  // the bus's own limit is 25 s
  kill(watcher_, SIGCONT);
  ASSERT_TRUE(WaitUntil([&] { return Shown(); }));
  ClickIcon(1, 1, 1);
  EXPECT_FALSE(w->窗口.Visible());
}

// The watcher is there first and its panel comes seconds later, as at a desktop's start: until
// then a minimised window stays in the taskbar; then the icon is shown and takes the window.
TEST_F(OddPanel, APanelThatComesAfterItsWatcherShowsTheIcon) {
  ASSERT_NO_FATAL_FAILURE(StartArea({"--host-later"}));
  MakeWindow();
  ASSERT_TRUE(WaitUntil([&] { return !(item_ = Item()).isEmpty(); }));
  Minimise(top);
  ASSERT_TRUE(WaitUntil([&] { return w->窗口.WindowState() == 2; }));
  QTest::qWait(500);
  EXPECT_TRUE(w->窗口.Visible());
  kill(watcher_, SIGUSR1);
  ASSERT_TRUE(WaitUntil([&] { return Shown(); }));
  ClickIcon(1, 1, 1);
  ASSERT_TRUE(WaitUntil([&] { return w->窗口.Visible() && w->窗口.WindowState() == 0; }));
  Minimise(top);
  EXPECT_TRUE(WaitUntil([&] { return !w->窗口.Visible(); }));
}

// The panel quits while its watcher stays: the hidden window comes back by itself.
TEST_F(OddPanel, APanelThatLeavesWhileItsWatcherStaysGivesTheWindowBack) {
  ASSERT_NO_FATAL_FAILURE(StartArea());
  MakeWindow();
  ASSERT_TRUE(WaitUntil([&] { return Shown(); }));
  ClickIcon(1, 1, 1);
  ASSERT_FALSE(w->窗口.Visible());
  kill(watcher_, SIGUSR2);
  EXPECT_TRUE(WaitUntil([&] { return w->窗口.Visible(); }));
}

// Another watcher takes the name over, with no moment without an owner: it gets the icon.
TEST_F(OddPanel, AWatcherThatTakesTheNameOverGetsTheIcon) {
  ASSERT_NO_FATAL_FAILURE(StartArea({"--replaceable"}));
  MakeWindow();
  ASSERT_TRUE(WaitUntil([&] { return Shown(); }));
  QString first = Owner();
  others_.push_back(watcher_);
  watcher_ = Start({std::getenv("TAZMEL_SNI_WATCHER"), "--replace", nullptr});
  ASSERT_TRUE(WaitUntil([&] { return !Owner().isEmpty() && Owner() != first; }));
  ASSERT_TRUE(WaitUntil([&] { return Shown(); }));
  ClickIcon(1, 1, 1);
  EXPECT_FALSE(w->窗口.Visible());
}

// A watcher that never answers the icon's registration: nothing shows the icon, so a minimised
// window is never hidden where nothing could bring it back.
TEST_F(OddPanel, AWatcherThatNeverAnswersLeavesAMinimisedWindowShown) {
  ASSERT_NO_FATAL_FAILURE(StartArea({"--silent"}));
  MakeWindow();
  Minimise(top);
  ASSERT_TRUE(WaitUntil([&] { return w->窗口.WindowState() == 2; }));
  QTest::qWait(1500);
  EXPECT_TRUE(w->窗口.Visible());
}
