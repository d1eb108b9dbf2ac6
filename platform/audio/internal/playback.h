// One playback of one file on a thread of its own: scan, decode, play, report. Reports go
// through `report` from that thread; it never calls into the program.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/audio/internal/audio_output.h"
#include "platform/audio/internal/heard_reports.h"
#include "platform/audio/internal/mp3_scanner.h"
#include "platform/audio/internal/song_file.h"
#include "platform/audio/internal/song_tags.h"

namespace audio {

class Playback {
 public:
  enum class State { kPlaying, kPaused, kStopped };
  // Plays the file `opening` opens, from `start` percent (0 to 100), as soon as it is open. A file
  // that cannot be opened plays nothing and sends no report: `unopened` is called instead.
  // `status_changed` is called from the playback's threads once the song's tags are read (after
  // the first second of its sound has been written, so that the first sound never waits on them),
  // and once a walk of its frames has corrected its length.
  Playback(std::shared_ptr<SongOpening> opening, int start, std::function<void(int)> report,
           std::function<void()> unopened, std::function<void()> status_changed = {});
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
  // The song is over and not one frame of it could be decoded and played, though it was started
  // before its end: the file holds no sound. (A start at its very end plays nothing and is no
  // sign.)
  bool EndedSilent();
  // The song's length, and the place in it that is being heard, in microseconds; 0 until the
  // file has been scanned. Readable from any thread. The server tells what has been heard about
  // once a second; in between, a playing song's place moves on with the clock (by a second at
  // most, and never back).
  int64_t LengthMicroseconds() const { return length_us_; }
  int64_t PositionMicroseconds();
  // The song's tags; nothing until they have been read. Readable from any thread.
  std::optional<SongTags> Tags();

 private:
  void Run();
  // Writes decoded sound to the current output, falling back to the silent clock for the rest
  // of the song if the server fails. false: the playback was ended. The write blocks without
  // mutex_ held, on a copy of output_ taken under it, so that Pause and Stop reach the output
  // a write waits on.
  bool Play(const uint8_t* samples, size_t bytes, PcmFormat format);
  // Waits until what was written has been heard. false: the playback was ended.
  bool Finish();
  // Told by the output, while it waits, what has been heard: sends the reports that are due.
  AudioOutput::Clock::time_point Heard(std::optional<uint64_t> heard, bool paused);
  // The silent clock in place of the server, which is tried again now and then. What the
  // server took but did not play goes on the clock first.
  void UseClock();
  // A new output, of a new song or format or after the server came back: what the old one held
  // is not heard. Playback thread only, the one writer of output_: it changes output_ under
  // mutex_ (so that Pause, Resume and Stop from other threads reach the output in use) and reads
  // it without. The old output is closed after the lock is let go: closing waits on the server.
  void SetOutput(std::unique_ptr<AudioOutput> output);
  // The same, keeping the reports and byte counts (the song goes on, on another output).
  void Swap(std::unique_ptr<AudioOutput> output);
  // The song's time moved on by `bytes` of the current format that no output counts any more
  // (heard, or skipped when the server came back).
  void Fold(uint64_t bytes);
  void PublishPosition();
  // Once per playback, on its thread: the tags are read and told of.
  void ReadTags(const ByteSource& source);
  // For a song without a frame count or a table of its own: the walk of its frames kept from
  // before, or for a start within a song without a table (which the walk's index places) one made
  // now, taken into `layout`. false: there is none yet, and WalkBeside should make one.
  bool TakeFrameWalk(const ByteSource& source, StreamLayout& layout);
  // Walks the song's frames on walker_, beside the decoding; a better count then becomes the
  // song's total and length.
  void WalkBeside(const StreamLayout& layout);

  const std::shared_ptr<SongOpening> opening_;
  int fd_ = -1;  // the playback thread's once it has taken the open file
  const int start_;
  const std::function<void(int)> report_;
  const std::function<void()> unopened_;
  const std::function<void()> status_changed_;
  // Read without the lock by every loop of the playback thread, so that an end is seen at once.
  std::atomic<bool> stop_ = false;
  std::mutex mutex_;  // guards state_, output_, opened_, made_sound_, started_at_end_ and tags_
  State state_ = State::kPlaying;
  std::shared_ptr<AudioOutput> output_;
  PcmFormat format_;
  // Playback thread only: reports waiting for their sound, bytes written to the current output
  // and heard of them as far as it told, on the clock since the server failed, and when to try it
  // again.
  HeardReports reports_;
  uint64_t written_ = 0, heard_ = 0;
  bool on_clock_ = false;
  double start_us_ = 0, folded_us_ = 0;  // where the playback began, and the time folded since
  std::atomic<int64_t> length_us_ = 0, position_us_ = 0;
  // The song's frames, by which the reports count: the layout's, or a walk's once it is done.
  std::atomic<uint64_t> total_frames_ = 1;
  // When position_us_ was last told (steady clock, ns; 0: not yet), and the most told since.
  std::atomic<int64_t> position_told_at_ = 0, position_shown_ = 0;
  std::chrono::steady_clock::time_point next_server_try_;
  std::chrono::steady_clock::duration server_retry_every_{};
  bool opened_ = true;           // false: the file could not be opened
  bool made_sound_ = false;      // some decoded sound was written
  bool started_at_end_ = false;  // nothing was left to play
  std::optional<SongTags> tags_;
  std::mutex end_mutex_;
  std::condition_variable end_;
  bool ended_ = false;  // under end_mutex_
  std::thread thread_;
  std::thread walker_;  // joined on thread_ before it ends
};

}  // namespace audio
