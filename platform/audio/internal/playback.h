// One playback on a thread of its own: scan, decode, play, report. It starts with one file and
// may go on, on the same output and without a sample of silence, with the songs that follow it:
// once a song's sound has all been decoded, the playback asks which song its end will play, makes
// it ready, and asks again shortly before the end; that song's first frames go to the output right
// after the last ones of the song before. When the window, at the end of the song, plays the very
// song that follows, the playback takes it as its own (Adopt), and nothing starts again; anything
// else ends the playback, as a play always did.
// Reports go through `report` from the playback thread; it never calls into the program.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/audio/internal/audio_output.h"
#include "platform/audio/internal/following_song.h"
#include "platform/audio/internal/heard_reports.h"
#include "platform/audio/internal/song_file.h"
#include "platform/audio/internal/song_tags.h"

namespace audio {

class Playback {
 public:
  enum class State { kPlaying, kPaused, kStopped };
  // Asked on the playback thread, with the question's number, which song follows the one whose
  // sound is ending; the answer comes through Follow, from any thread, or never.
  using AskFollowing = std::function<void(uint64_t question)>;
  // Plays the file `opening` opens, from `start` percent (0 to 100), as soon as it is open. A file
  // that cannot be opened plays nothing and sends no report: `unopened` is called instead.
  // `status_changed` is called from the playback's threads once the song's tags are read (after
  // the first second of its sound has been written, so that the first sound never waits on them),
  // and once a walk of its frames has corrected its length. Without `ask_following`, every song
  // ends its playback.
  Playback(std::shared_ptr<SongOpening> opening, int start, std::function<void(int)> report,
           std::function<void()> unopened, std::function<void()> status_changed = {},
           AskFollowing ask_following = {});
  // Asks the playback to end: its sound stops, a file still opening is no longer waited for, no
  // report comes any more, and its thread ends at its next step (or once a stuck read returns).
  void Stop();
  // Waits up to `limit` for the thread to have ended; whether it has.
  bool WaitEnded(std::chrono::milliseconds limit);
  // Stops the playback and waits for its thread to end.
  ~Playback();
  Playback(const Playback&) = delete;
  Playback& operator=(const Playback&) = delete;

  void Pause();   // playing -> paused
  void Resume();  // paused -> playing
  State CurrentState();
  // The song is over and was one without sound (PlaybackEndedWithoutSound says what that is). A
  // start at its very end plays nothing and is no sign.
  bool EndedWithoutSound();
  // The song's length, and the place in it that is being heard, in microseconds; 0 until the
  // file has been scanned. Readable from any thread. The server tells what has been heard about
  // once a second; in between, a playing song's place moves on with the clock (by a second at
  // most, and never back).
  int64_t LengthMicroseconds();
  int64_t PositionMicroseconds();
  // The song's tags; nothing until they have been read. Readable from any thread.
  std::optional<SongTags> Tags();

  // The answer to question `question`: the song that follows (`key` names it for Adopt, `opening`
  // opens its file), or nothing (no `opening`) when none does.
  void Follow(uint64_t question, std::string key, std::shared_ptr<SongOpening> opening);
  // The song over, the window plays `key` from its beginning, its file `file` as it is now: when
  // that is the song already sounding after it, from that very file unchanged, it becomes the
  // playback's song (playing), and true. User-interface thread.
  bool Adopt(const std::string& key, const std::optional<FileIdentity>& file);
  // The window has handled the end of a song: a song sounding after it that it did not take is
  // ended (its sound stops). User-interface thread.
  void EndUntaken();

 private:
  // What the window sees of one song of the playback. Under mutex_.
  struct SongFacts {
    uint64_t number = 0;                   // from 0, in the order the songs sound
    std::string key;                       // what Adopt names it by; the first song has none
    std::optional<FileIdentity> identity;  // its file as it was opened
    double begins_at_us = 0;  // on the playback's heard time, where its first sample sounds
    double start_us = 0;      // the place in the song of that sample
    int64_t length_us = 0;
    std::optional<SongTags> tags;
    bool made_sound = false;      // some decoded sound was written
    bool started_at_end = false;  // nothing was left to play
  };

  void Run();
  // Plays `song` to the end of its audio (or until the playback ends), its last report so far
  // `last` and `pieces` of it written already; false: ended.
  bool PlaySong(SongDecoding& song, int last = -1, int pieces = 0);
  using Answered = std::pair<std::string, std::shared_ptr<SongOpening>>;
  // The song that goes on after `song`, its first piece decoded and its reports held, or nothing.
  // It is asked for as soon as `song` has all been written, and asked for again shortly before
  // its end, so that a change of mind in its last seconds is what is heard.
  std::optional<PreparedSong> PrepareFollowing(const SongDecoding& song);
  // The answer to a new question of which song follows, by `deadline`.
  std::optional<Answered> Ask(std::chrono::steady_clock::time_point deadline);
  // Song `number`, from the file of `answer`, its first piece decoded by `deadline`; or nothing.
  std::optional<PreparedSong> Ready(Answered answer, uint64_t number,
                                    std::chrono::steady_clock::time_point deadline);
  // The sound written and not heard yet.
  std::chrono::steady_clock::duration Left() const;
  // Writes the first piece of a song that follows. false: the playback was ended.
  bool PlayPrepared(PreparedSong& next);
  // Waits, the reports going on, until `done` holds, looking at it again by `look_by` at the
  // latest while playing. false: the playback was ended.
  bool WaitPlaying(const std::function<bool()>& done,
                   const std::function<AudioOutput::Clock::time_point()>& look_by = {});
  // Waits until the window has taken song `number` as playing. false: the playback was ended.
  bool WaitTaken(uint64_t number);
  // Waits until no more than `left` of what was written is still to be heard. false: ended.
  bool WaitLeft(std::chrono::steady_clock::duration left);
  // The song `number` has been taken by the window: its reports go.
  void Release(uint64_t number);
  // Called as each report is sent: at a song's end, the next song's facts become the playback's
  // once it is taken.
  void Sent(int value, uint64_t song);
  // Writes decoded sound to the current output, falling back to the silent clock for the rest
  // of the song if the server fails. false: the playback was ended. The write blocks without
  // mutex_ held, on a copy of output_ taken under it, so that Pause and Stop reach the output
  // a write waits on.
  bool Play(const uint8_t* samples, size_t bytes, PcmFormat format);
  // Waits until what was written has been heard. false: the playback was ended.
  bool Finish();
  // Told by the output, while it waits, what has been heard: sends the reports that are due.
  AudioOutput::Clock::time_point Heard(std::optional<uint64_t> heard, bool paused);
  // The silent clock in place of the server, which is looked for four times a second. What the
  // server took but did not play goes on the clock first.
  void UseClock();
  // A new output, of a new song or format or after the server came back: what the old one held
  // is not heard. Playback thread only, the one writer of output_: it changes output_ under
  // mutex_ (so that Pause, Resume and Stop from other threads reach the output in use) and reads
  // it without. The old output is closed after the lock is let go: closing waits on the server.
  void SetOutput(std::unique_ptr<AudioOutput> output);
  // The same, keeping the reports and byte counts (the song goes on, on another output).
  void Swap(std::unique_ptr<AudioOutput> output);
  // The playback's time moved on by `bytes` of the current format that no output counts any more
  // (heard, or skipped when the server came back).
  void Fold(uint64_t bytes);
  // The heard time of `bytes` written to the current output, in microseconds from the start.
  double HeardTimeOf(uint64_t bytes) const;
  void PublishPosition();
  // Once per song, on the playback thread: its tags are read and told of.
  void ReadTags(SongDecoding& song);
  // A walk of song `number`'s frames has found its length; from the walk's thread.
  void LengthFound(uint64_t number, int64_t length_us);
  // taken_, to compare with ended_song_; mutex_ held.
  int64_t Taken() const;
  // The facts of song `number`; mutex_ held.
  SongFacts* FactsOf(uint64_t number);

  // Where each song lies on the playback's heard time, for the place shown: the playback thread's
  // own copy of the facts (it is read while the output's lock is held, when mutex_ may not be
  // taken).
  struct Timeline {
    uint64_t number;
    double begins_at_us, start_us;
  };

  const std::shared_ptr<SongOpening> opening_;
  const int start_;
  const std::function<void(int)> report_;
  const std::function<void()> unopened_;
  const std::function<void()> status_changed_;
  const AskFollowing ask_following_;
  // Read without the lock by every loop of the playback thread, so that an end is seen at once.
  std::atomic<bool> stop_ = false;
  std::mutex mutex_;  // guards state_, output_, opened_, songs_, taken_ and the answer
  std::condition_variable changed_;  // an answer, a song taken, a stop
  State state_ = State::kPlaying;
  std::shared_ptr<AudioOutput> output_;
  PcmFormat format_;
  // Playback thread only: reports waiting for their sound, bytes written to the current output
  // and heard of them as far as it told, on the clock since the server failed, and when to try it
  // again.
  HeardReports reports_;
  uint64_t written_ = 0, heard_ = 0;
  bool on_clock_ = false;
  double folded_us_ = 0;  // the playback's heard time folded from outputs before the current one
  std::atomic<int64_t> position_us_ = 0;
  // When position_us_ was last told (steady clock, ns; 0: not yet), and the most told since.
  std::atomic<int64_t> position_told_at_ = 0, position_shown_ = 0;
  std::chrono::steady_clock::time_point next_server_try_, next_full_server_try_;
  size_t want_ = 1;  // bytes of sound to write at once: the first frame of a playback alone
  std::deque<Timeline> timeline_;
  bool opened_ = true;  // false: the file could not be opened
  // The songs from the one the window takes as playing (front) to the last one decoded.
  std::deque<SongFacts> songs_;
  uint64_t taken_ = 0;  // the song the window takes as playing
  // The last song whose end has been heard (-1: none yet); set by the playback thread as the end
  // is told, also while the output's lock is held.
  std::atomic<int64_t> ended_song_ = -1;
  std::atomic<uint64_t> released_ = 0;  // taken_, for the playback thread's reports
  uint64_t question_ = 0;               // the question asked last
  std::optional<Answered> answer_;
  // The songs made ready to follow: stopped with the playback.
  std::vector<std::shared_ptr<FollowingSong>> followings_;
  std::mutex end_mutex_;
  std::condition_variable end_;
  bool ended_ = false;  // under end_mutex_
  std::thread thread_;
};

}  // namespace audio
