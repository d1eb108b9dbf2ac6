// The window's media controls on the bench's session bus, called from a connection of a
// desktop's own, as a media key or a player applet calls them.
#include "platform/desktop/media_controls.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusReply>
#include <QElapsedTimer>
#include <QTest>

#include "app/entry_routine.h"
#include "platform/toolkit/internal/control_access.h"
#include "platform/toolkit/window.h"
#include "tests/support/qt_helpers.h"

using testing_support::WaitUntil;

namespace {

class MediaControlsOnTheBus : public testing::Test {
 protected:
  void SetUp() override {
    // The player's name on the bus is the program's own.
    UseResources(TazmelResources());
    window = testing_support::ShowMainWindow();
    if (!QDBusConnection::sessionBus().isConnected())
      GTEST_SKIP() << "needs the bench's session bus";
    MediaControls controls;
    controls.pause = [this] { ++pauses; };
    OfferMediaControls(*window, controls);
    ours = QDBusConnection::sessionBus().baseService();
  }
  // A call to the player's object from the desktop's connection; waits for its answer.
  QDBusMessage Call(const QString& interface, const QString& method,
                    const QVariantList& arguments = {}) {
    auto call = QDBusMessage::createMethodCall(ours, "/org/mpris/MediaPlayer2", interface, method);
    call.setArguments(arguments);
    QDBusPendingCall pending = desktop.asyncCall(call, 120000);
    WaitUntil([&] { return pending.isFinished(); }, 120000);
    return pending.isFinished() ? pending.reply() : QDBusMessage();
  }
  QDBusMessage Status() {
    return Call("org.freedesktop.DBus.Properties", "Get",
                {"org.mpris.MediaPlayer2.Player", "PlaybackStatus"});
  }

  std::unique_ptr<toolkit::Window> window;
  QDBusConnection desktop = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "desktop");
  QString ours;
  int pauses = 0;
};

}  // namespace

// One call with an argument far bigger than anything the player uses (a 64 MiB and a 127 MiB
// address to open): it is answered, and so is every call after it; the window then ends at once.
TEST_F(MediaControlsOnTheBus, AHugeCallLeavesTheControlsAnsweringAndTheEndQuick) {
  for (int mib : {64, 127}) {
    QDBusMessage opened =
        Call("org.mpris.MediaPlayer2.Player", "OpenUri", {QString(mib << 20, QChar('a'))});
    EXPECT_EQ(opened.type(), QDBusMessage::ReplyMessage)
        << mib << " MiB: " << opened.errorMessage().toStdString();
    for (int i = 0; i < 3; ++i) {
      QDBusMessage status = Status();
      ASSERT_EQ(status.type(), QDBusMessage::ReplyMessage)
          << "after " << mib << " MiB: " << status.errorMessage().toStdString();
    }
  }
  EXPECT_EQ(Call("org.mpris.MediaPlayer2.Player", "Pause").type(), QDBusMessage::ReplyMessage);
  EXPECT_EQ(pauses, 1);
  QElapsedTimer ending;
  ending.start();
  toolkit::WidgetOf(*window)->close();
  EXPECT_LT(ending.elapsed(), 10000) << "the end waited on the bus";
  std::printf("the window ended %lld ms after the close request\n",
              static_cast<long long>(ending.elapsed()));
}
