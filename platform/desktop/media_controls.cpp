// MPRIS 2 on the session bus: one object, /org/mpris/MediaPlayer2, under the bus name
// org.mpris.MediaPlayer2.<the product's bus name> (a second player adds ".instance<pid>").
#include "platform/desktop/media_controls.h"

#include <dbus/dbus.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <limits>

#include "platform/audio/internal/playback_status.h"
#include "platform/desktop/internal/mpris_adaptors.h"
#include "platform/program_resources.h"
#include "platform/toolkit/controls.h"
#include "platform/toolkit/internal/control_access.h"
#include "platform/toolkit/internal/events.h"
#include "platform/toolkit/window.h"

namespace desktop {
namespace {
const QString kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

// Calls the connection may hold at once, read but not yet freed. Past libdbus's own 63 MiB
// (one call with a 64 MiB string will do) it stops reading the connection until a call is freed,
// and that happens on the user-interface thread, from where Qt cannot start its reading again:
// no call would ever be answered again. A message is at most 128 MiB, so this takes any few.
constexpr long kReceivedAtOnce = 1L << 40;
}  // namespace

class MediaPlayer : public QObject {
 public:
  MediaPlayer(toolkit::Window& window, MediaControls controls)
      : QObject(toolkit::WidgetOf(window)), window_(window), controls_(std::move(controls)) {
    new RootAdaptor(this);
    player_adaptor_ = new PlayerAdaptor(this);
    title_ = Title();
    started_ = PlaybacksStarted();
    file_ = FilesStarted();
  }

  bool Register() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    if (auto* connection = static_cast<DBusConnection*>(bus.internalPointer()))
      dbus_connection_set_max_received_size(connection, kReceivedAtOnce);
    if (!bus.registerObject(kObjectPath, this, QDBusConnection::ExportAdaptors)) return false;
    QString name =
        QStringLiteral("org.mpris.MediaPlayer2.") + QString::fromUtf8(CurrentResources().bus_name);
    if (!bus.registerService(name)) {
      name += QStringLiteral(".instance%1").arg(getpid());
      if (!bus.registerService(name)) {
        bus.unregisterObject(kObjectPath);
        return false;
      }
    }
    service_ = name;
    return true;
  }

  void Unregister() {
    if (service_.isEmpty()) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(kObjectPath);
    // Not waited for: a bus that hangs must not hold up the end of the window.
    bus.interface()->asyncCall(QStringLiteral("ReleaseName"), service_);
    service_.clear();
  }

  // A call from the bus runs its handler as a click would.
  void Run(const std::function<void()>& handler) {
    if (toolkit::IsDestroyed(window_)) return;
    toolkit::Deliver(handler);
  }

  const MediaControls& Controls() const { return controls_; }

  void Raise() {
    Run(controls_.raise);
    if (toolkit::IsDestroyed(window_) || !window_.Visible()) return;
    toolkit::WidgetOf(window_)->raise();
    toolkit::WidgetOf(window_)->activateWindow();
  }

  QString Status() const {
    switch (CurrentPlaybackStatus()) {
      case PlaybackStatus::kPlaying:
        return QStringLiteral("Playing");
      case PlaybackStatus::kPaused:
        return QStringLiteral("Paused");
      case PlaybackStatus::kStopped:
        break;
    }
    return QStringLiteral("Stopped");
  }

  QString TrackId() const {
    return QStringLiteral("%1/track/%2")
        .arg(QString::fromUtf8(CurrentResources().bus_path))
        .arg(track_);
  }

  // The tags' title where the song has one, else the label's text; the other tags where the song
  // has them.
  QVariantMap Metadata() const {
    QVariantMap metadata{
        {QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(TrackId()))},
        {QStringLiteral("xesam:title"),
         tags_.title.empty() ? title_ : QString::fromStdString(tags_.title)}};
    if (length_ > 0) metadata.insert(QStringLiteral("mpris:length"), QVariant::fromValue(length_));
    if (!tags_.artist.empty())
      metadata.insert(QStringLiteral("xesam:artist"),
                      QStringList{QString::fromStdString(tags_.artist)});
    if (!tags_.album.empty())
      metadata.insert(QStringLiteral("xesam:album"), QString::fromStdString(tags_.album));
    if (tags_.track_number > 0)
      metadata.insert(QStringLiteral("xesam:trackNumber"), tags_.track_number);
    return metadata;
  }

  bool CanSeek() const { return controls_.progress != nullptr; }

  // How a desktop asked for a place: SetPosition names it, Seek steps on or back from the place
  // heard.
  enum class Ask { kPlace, kStepOn, kStepBack };

  // To `position` microseconds into the current track, as a move of the progress slider to the
  // matching whole percentage, held within 1 to 100; nothing when the track is another or its
  // length is not known. A place named outside the song is no place, as MPRIS has it. A step on
  // rounds its percentage up, since cut down a step shorter than a percent would land behind
  // where the song was; a step back that would land ahead (before the first percent is heard)
  // does nothing.
  void SeekTo(const QString& track, qlonglong position, Ask ask) {
    const qlonglong length = CurrentSongLength();
    if (!controls_.progress || track != TrackId() || length <= 0 || toolkit::IsDestroyed(window_))
      return;
    if (ask == Ask::kPlace && (position < 0 || position > length)) return;
    // Any place a step may reach, the largest and smallest included, held within the song; the
    // product is taken wide, as a length may be anything a file's header claims.
    const qlonglong place = std::clamp<qlonglong>(position, 0, length);
    const __int128 hundredfold = static_cast<__int128>(place) * 100;
    const bool round_up = ask == Ask::kStepOn && hundredfold % length != 0;
    const int percent =
        std::clamp(static_cast<int>(hundredfold / length + (round_up ? 1 : 0)), 1, 100);
    if (ask == Ask::kStepBack &&
        static_cast<__int128>(percent) * length / 100 > CurrentSongPosition())
      return;
    toolkit::MoveThumbAsUser(*controls_.progress, percent);
  }

  // Tells the bus what changed since it was last told. Runs after the handler that changed the
  // status has finished, so a new song's title is already on the label.
  void Refresh() {
    if (service_.isEmpty()) return;
    QVariantMap changed;
    QString status = Status();
    if (status != sent_status_) {
      sent_status_ = status;
      changed.insert(QStringLiteral("PlaybackStatus"), status);
    }
    QString title = Title();
    qlonglong length = CurrentSongLength();
    // Another title, or another file of the same name (songs of two folders).
    uint64_t file = FilesStarted();
    bool new_track = title != title_ || file != file_;
    if (new_track) {
      title_ = title;
      file_ = file;
      ++track_;
      tags_ = {};
    }
    // The same song started again keeps its tags until they are read anew.
    std::optional<audio::SongTags> tags = CurrentSongTags();
    bool new_tags = tags && *tags != tags_;
    if (new_tags) tags_ = std::move(*tags);
    if (new_track || new_tags || length != length_) {
      length_ = length;
      changed.insert(QStringLiteral("Metadata"), Metadata());
    }
    // The same song started again at another place (a seek from the slider or the desktop): the
    // desktop hears where, once the song's place is known.
    uint64_t started = PlaybacksStarted();
    if (started != started_) {
      started_ = started;
      seek_to_tell_ = !new_track;
    }
    if (seek_to_tell_ && length > 0) {
      seek_to_tell_ = false;
      emit player_adaptor_->Seeked(CurrentSongPosition());
    }
    if (changed.isEmpty()) return;
    QDBusMessage signal =
        QDBusMessage::createSignal(kObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                   QStringLiteral("PropertiesChanged"));
    signal << kPlayerInterface << changed << QStringList();
    QDBusConnection::sessionBus().send(signal);
  }

 private:
  // The label's text as it shows it: a lone "&" marks a mnemonic and is not shown.
  QString Title() const {
    return controls_.title ? toolkit::WidgetOf(*controls_.title)->accessibleName() : QString();
  }

  toolkit::Window& window_;
  const MediaControls controls_;
  QString service_;
  QString sent_status_ = QStringLiteral("Stopped");
  QString title_;
  int track_ = 0;
  qlonglong length_ = 0;
  audio::SongTags tags_;
  uint64_t started_ = 0, file_ = 0;
  bool seek_to_tell_ = false;
  PlayerAdaptor* player_adaptor_ = nullptr;
};

RootAdaptor::RootAdaptor(MediaPlayer* player) : QDBusAbstractAdaptor(player), player_(player) {}
QString RootAdaptor::Identity() const { return QCoreApplication::applicationName(); }
QString RootAdaptor::DesktopEntry() const {
  return QString::fromUtf8(CurrentResources().desktop_id);
}
// OpenUri opens nothing: the player plays its music folder.
QStringList RootAdaptor::SupportedMimeTypes() const { return {}; }
void RootAdaptor::Raise() { player_->Raise(); }
void RootAdaptor::Quit() { player_->Run(player_->Controls().quit); }

PlayerAdaptor::PlayerAdaptor(MediaPlayer* player) : QDBusAbstractAdaptor(player), player_(player) {}
QString PlayerAdaptor::PlaybackStatus() const { return player_->Status(); }
QVariantMap PlayerAdaptor::Metadata() const { return player_->Metadata(); }
void PlayerAdaptor::Play() { player_->Run(player_->Controls().play); }
void PlayerAdaptor::Pause() { player_->Run(player_->Controls().pause); }
void PlayerAdaptor::PlayPause() {
  bool playing = CurrentPlaybackStatus() == ::PlaybackStatus::kPlaying;
  player_->Run(playing ? player_->Controls().pause : player_->Controls().play);
}
void PlayerAdaptor::Stop() { player_->Run(player_->Controls().pause); }
void PlayerAdaptor::Next() { player_->Run(player_->Controls().next); }
void PlayerAdaptor::Previous() { player_->Run(player_->Controls().previous); }
bool PlayerAdaptor::CanSeek() const { return player_->CanSeek(); }
qlonglong PlayerAdaptor::Position() const { return CurrentSongPosition(); }
void PlayerAdaptor::Seek(qlonglong offset) {
  if (offset == 0) return;
  qlonglong place = 0;
  // An offset past either end of a 64-bit place goes to that end.
  if (__builtin_add_overflow(CurrentSongPosition(), offset, &place))
    place = offset > 0 ? std::numeric_limits<qlonglong>::max() : 0;
  player_->SeekTo(player_->TrackId(), place,
                  offset > 0 ? MediaPlayer::Ask::kStepOn : MediaPlayer::Ask::kStepBack);
}
void PlayerAdaptor::SetPosition(const QDBusObjectPath& track, qlonglong position) {
  player_->SeekTo(track.path(), position, MediaPlayer::Ask::kPlace);
}
void PlayerAdaptor::OpenUri(const QString&) {}

}  // namespace desktop

void OfferMediaControls(toolkit::Window& window, MediaControls controls) {
  auto* player = new desktop::MediaPlayer(window, std::move(controls));
  if (!player->Register()) {
    delete player;
    return;
  }
  QPointer<desktop::MediaPlayer> watched(player);
  // From any thread: the bus is told on the user-interface thread, once the handler that
  // changed the status has finished.
  WatchPlaybackStatus([watched] {
    QMetaObject::invokeMethod(
        qApp,
        [watched] {
          if (watched) watched->Refresh();
        },
        Qt::QueuedConnection);
  });
  toolkit::WhenDestroyed(window, [watched] {
    if (watched) watched->Unregister();
  });
}
