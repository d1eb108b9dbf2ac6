#include "platform/audio/playback_service.h"

#include <QCoreApplication>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/internal/audio_output.h"
#include "platform/audio/internal/playback.h"
#include "platform/audio/internal/playback_status.h"
#include "platform/files/native_path.h"
#include "platform/program_end.h"
#include "platform/toolkit/controls.h"

namespace {

// User-interface thread only.
std::unique_ptr<audio::Playback>& Current() {
  static auto* current = new std::unique_ptr<audio::Playback>;
  return *current;
}
// The number of the current playback among all playbacks started, and the label it reports to.
uint64_t& CurrentNumber() {
  static uint64_t number = 0;
  return number;
}
toolkit::Label*& CurrentLabel() {
  static toolkit::Label* label = nullptr;
  return label;
}

// The program's answer to which song follows; set once before the first play.
Text (*&Following())() {
  static Text (*following)() = nullptr;
  return following;
}

// Runs `step` on the user-interface thread, after everything posted there before it: the reports
// sent so far among them.
template <typename Step>
void OnUserInterfaceThread(Step step) {
  QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(step), Qt::QueuedConnection);
}

// The current playback, if it is still playback `number`.
audio::Playback* Playing(uint64_t number) {
  return Current() && CurrentNumber() == number ? Current().get() : nullptr;
}

// Asked by playback `number` which song follows the one ending: the program's answer, with the
// song's file already opening.
void AnswerFollowing(uint64_t number, uint64_t question) {
  audio::Playback* playback = Playing(number);
  if (!playback || !Following()) return;
  Text path = Following()();
  auto opening = path.empty()
                     ? nullptr
                     : audio::SongOpening::Start(QByteArray::fromStdString(NativePath(path)));
  playback->Follow(question, path, std::move(opening));
}

// Set once before any playback exists and kept to the end, so playback threads read it without
// a lock.
std::function<void()>& StatusWatcher() {
  static auto* watcher = new std::function<void()>;
  return *watcher;
}

// User-interface thread only: playbacks started, and of them those of another file than the one
// before.
uint64_t& Started() {
  static uint64_t started = 0;
  return started;
}
uint64_t& FileStarts() {
  static uint64_t started = 0;
  return started;
}
std::string& LastPath() {
  static auto* path = new std::string;
  return *path;
}

void StatusMayHaveChanged() {
  if (StatusWatcher()) StatusWatcher()();
}

// How long a play waits for its file to open. Within it, as a file on disk always is, a file that
// cannot be opened leaves the service stopped at once; past it (a mount that hangs) the playback
// goes on waiting on its own thread, and the window does not.
constexpr std::chrono::milliseconds kOpenWait{25};
// How long a play waits for the previous playback's thread to end; it ends at once unless a read
// of its file is stuck.
constexpr std::chrono::milliseconds kEndWait{20};

// Ended playbacks whose thread is still stuck in a read of its file (a mount that hangs), kept
// until it returns so that the window never waits on one. Never freed: at the program's end such
// a thread may still be stuck.
std::vector<std::unique_ptr<audio::Playback>>& Ending() {
  static auto* ending = new std::vector<std::unique_ptr<audio::Playback>>;
  return *ending;
}

void EndCurrent() {
  std::erase_if(Ending(), [](const auto& playback) {
    return playback->WaitEnded(std::chrono::milliseconds(0));
  });
  if (!Current()) return;
  Current()->Stop();
  const bool ended = Current()->WaitEnded(kEndWait);
  // What it reported and the window did not handle yet is of a playback that is over: a late
  // 100 would run the end of a song on the song played now. A stopped playback reports no more.
  if (CurrentLabel()) CurrentLabel()->DropPostedFeedback();
  if (!ended) Ending().push_back(std::move(Current()));
  Current().reset();
}

void EndService() {
  EndCurrent();
  audio::CloseServerConnection();
}

}  // namespace

void PlayFile(std::string_view path, int start, toolkit::Label& feedback) {
  static bool registered = [] {
    AtPlatformEnd(EndService);
    return true;
  }();
  (void)registered;
  // A path that cannot be opened leaves the service stopped: no sound, no report.
  auto opening = path.empty()
                     ? nullptr
                     : audio::SongOpening::Start(QByteArray::fromStdString(NativePath(path)));
  const std::optional<bool> opened =
      opening ? opening->OpenedWithin(kOpenWait) : std::optional<bool>(false);
  // The song that already sounds after the one that ended goes on as it is, when the path is
  // still that file as it was.
  if (start == 0 && opened == true && Current() && CurrentLabel() == &feedback &&
      Current()->Adopt(std::string(path), opening->Identity())) {
    opening->Abandon();
    ++Started();
    if (path != LastPath()) {
      ++FileStarts();
      LastPath() = path;
    }
    StatusMayHaveChanged();
    return;
  }
  EndCurrent();
  if (opened != false) {
    toolkit::Label* label = &feedback;
    ++Started();
    if (path != LastPath()) {
      ++FileStarts();
      LastPath() = path;
    }
    const uint64_t number = ++CurrentNumber();
    CurrentLabel() = label;
    Current() = std::make_unique<audio::Playback>(
        opening, start,
        [label, number, first = true](int value) mutable {
          label->PostFeedback(value, 0);
          // Once the program has handled the end, a song that sounds after it and that the
          // program did not play is ended.
          if (value == 100)
            OnUserInterfaceThread([number] {
              if (audio::Playback* playback = Playing(number)) playback->EndUntaken();
            });
          // The song's length and place are known from its first report; at 100 it is over.
          if (first || value == 100) StatusMayHaveChanged();
          first = false;
        },
        StatusMayHaveChanged, StatusMayHaveChanged,
        Following() ? audio::Playback::AskFollowing([number](uint64_t question) {
          OnUserInterfaceThread([number, question] { AnswerFollowing(number, question); });
        })
                    : audio::Playback::AskFollowing());
  }
  StatusMayHaveChanged();
}

void AskFollowingSong(Text (*following)()) { Following() = following; }

void PausePlayback() {
  if (Current()) Current()->Pause();
  StatusMayHaveChanged();
}

void ResumePlayback() {
  if (Current()) Current()->Resume();
  StatusMayHaveChanged();
}

PlaybackStatus CurrentPlaybackStatus() {
  if (!Current()) return PlaybackStatus::kStopped;
  switch (Current()->CurrentState()) {
    case audio::Playback::State::kPlaying:
      return PlaybackStatus::kPlaying;
    case audio::Playback::State::kPaused:
      return PlaybackStatus::kPaused;
    case audio::Playback::State::kStopped:
      break;
  }
  return PlaybackStatus::kStopped;
}

void WatchPlaybackStatus(std::function<void()> changed) { StatusWatcher() = std::move(changed); }

bool PlaybackEndedWithoutSound() { return Current() && Current()->EndedWithoutSound(); }

namespace {
// The playback of the current song while it plays or is paused; none once it is over, when the
// window has moved on to the song it would play next.
audio::Playback* Unfinished() {
  return Current() && Current()->CurrentState() != audio::Playback::State::kStopped
             ? Current().get()
             : nullptr;
}
}  // namespace

int64_t CurrentSongLength() {
  audio::Playback* playback = Unfinished();
  return playback ? playback->LengthMicroseconds() : 0;
}

int64_t CurrentSongPosition() {
  audio::Playback* playback = Unfinished();
  return playback ? playback->PositionMicroseconds() : 0;
}

std::optional<audio::SongTags> CurrentSongTags() {
  audio::Playback* playback = Unfinished();
  return playback ? playback->Tags() : audio::SongTags{};
}

uint64_t PlaybacksStarted() { return Started(); }

uint64_t FilesStarted() { return FileStarts(); }
