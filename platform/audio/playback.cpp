#include "platform/audio/internal/playback.h"

#include <unistd.h>

#include <algorithm>
#include <vector>

#include "platform/audio/internal/following_song.h"
#include "platform/audio/internal/song_decoding.h"

namespace audio {
namespace {

// How far a playing song's place moves on with the clock past what the server last told.
constexpr std::chrono::microseconds kMostMovedOn = std::chrono::seconds(2);

int64_t SteadyNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// While a song goes on silently, the server is looked for every kServerRetryEvery, so that the
// song sounds again soon after the server is back. A look that finds its socket gone costs a few
// microseconds; one that finds something listening makes a connection and a stream, each within
// kServerRetryLimit (the clock keeps the song's time meanwhile). A server whose socket cannot be
// watched (reached otherwise, or moved) is tried in full every kServerFullTryEvery all the same.
constexpr auto kServerRetryEvery = std::chrono::milliseconds(250);
constexpr auto kServerFullTryEvery = std::chrono::seconds(2);
constexpr auto kServerRetryLimit = std::chrono::milliseconds(100);

// A song follows the one before without a gap only when its first piece can be written while this
// much of the one before is still to be heard: later, the server may have run dry. A following
// song that is not ready by then (a file on a mount that hangs) starts as any play does, once the
// window plays it.
constexpr std::chrono::milliseconds kLeastLeftToFollow{150};
// A song made ready to follow is asked for again when this much of the one before is left: a
// change of mind up to then is obeyed to the sample. Later ones are obeyed as the window handles
// the end, a moment after the song that was on its way has begun to sound.
constexpr std::chrono::milliseconds kChangeOfMindUntil{600};

}  // namespace

Playback::Playback(std::shared_ptr<SongOpening> opening, int start, std::function<void(int)> report,
                   std::function<void()> unopened, std::function<void()> status_changed,
                   AskFollowing ask_following)
    : opening_(std::move(opening)),
      start_(std::clamp(start, 0, 100)),
      report_(std::move(report)),
      unopened_(std::move(unopened)),
      status_changed_(std::move(status_changed)),
      ask_following_(std::move(ask_following)),
      reports_([this](int value, uint64_t song) { Sent(value, song); }) {
  thread_ = std::thread([this] {
    Run();
    std::lock_guard lock(end_mutex_);
    ended_ = true;
    end_.notify_all();
  });
}

void Playback::Stop() {
  std::shared_ptr<AudioOutput> output;
  stop_ = true;
  opening_->Abandon();
  {
    std::lock_guard lock(mutex_);
    output = output_;
    if (answer_ && answer_->second) answer_->second->Abandon();
    for (const auto& following : followings_) following->Stop();
    changed_.notify_all();
  }
  if (output) output->Stop();
}

bool Playback::WaitEnded(std::chrono::milliseconds limit) {
  std::unique_lock lock(end_mutex_);
  return end_.wait_for(lock, limit, [this] { return ended_; });
}

Playback::~Playback() {
  Stop();
  thread_.join();
  output_.reset();  // the stream goes with it
}

int64_t Playback::Taken() const { return static_cast<int64_t>(taken_); }

Playback::SongFacts* Playback::FactsOf(uint64_t number) {
  for (SongFacts& facts : songs_)
    if (facts.number == number) return &facts;
  return nullptr;
}

void Playback::Pause() {
  // The place the clock has reached stays shown while paused.
  PositionMicroseconds();
  std::lock_guard lock(mutex_);
  if (state_ != State::kPlaying || ended_song_ == Taken()) return;
  state_ = State::kPaused;
  if (output_) output_->SetPaused(true);
}

void Playback::Resume() {
  std::lock_guard lock(mutex_);
  if (state_ != State::kPaused) return;
  state_ = State::kPlaying;
  // The place moves on from here, not from before the pause.
  if (position_told_at_ != 0) position_told_at_ = SteadyNanoseconds();
  if (output_) output_->SetPaused(false);
}

Playback::State Playback::CurrentState() {
  std::lock_guard lock(mutex_);
  // The song the window takes as playing is over, though another may sound after it.
  return ended_song_ == Taken() ? State::kStopped : state_;
}

bool Playback::EndedWithoutSound() {
  std::lock_guard lock(mutex_);
  const SongFacts* facts = FactsOf(taken_);
  return ended_song_ == Taken() && opened_ && facts && !facts->made_sound && !facts->started_at_end;
}

int64_t Playback::LengthMicroseconds() {
  std::lock_guard lock(mutex_);
  const SongFacts* facts = FactsOf(taken_);
  return facts ? facts->length_us : 0;
}

std::optional<SongTags> Playback::Tags() {
  std::lock_guard lock(mutex_);
  const SongFacts* facts = FactsOf(taken_);
  return facts ? facts->tags : std::nullopt;
}

int64_t Playback::PositionMicroseconds() {
  int64_t place = position_us_;
  const int64_t told_at = position_told_at_;
  if (told_at != 0 && CurrentState() == State::kPlaying) {
    const int64_t since_us = (SteadyNanoseconds() - told_at) / 1000;
    place += std::clamp<int64_t>(since_us, 0, kMostMovedOn.count());
  }
  if (int64_t length = LengthMicroseconds(); length > 0) place = std::min<int64_t>(place, length);
  // What was shown is never taken back: the server's word may be a little behind the clock's.
  int64_t shown = position_shown_;
  while (place > shown && !position_shown_.compare_exchange_weak(shown, place)) {
  }
  return std::max(place, shown);
}

void Playback::Follow(uint64_t question, std::string key, std::shared_ptr<SongOpening> opening) {
  std::lock_guard lock(mutex_);
  if (question != question_ || answer_ || stop_) {
    if (opening) opening->Abandon();
    return;
  }
  answer_.emplace(std::move(key), std::move(opening));
  changed_.notify_all();
}

bool Playback::Adopt(const std::string& key, const std::optional<FileIdentity>& file) {
  std::shared_ptr<AudioOutput> output;
  {
    std::lock_guard lock(mutex_);
    const SongFacts* next = FactsOf(taken_ + 1);
    if (stop_ || ended_song_ != Taken() || !next || next->key != key || !file ||
        file != next->identity)
      return false;
    // Its place counts from its own start from now on.
    position_us_ = static_cast<int64_t>(next->start_us);
    position_shown_ = position_us_.load();
    position_told_at_ = SteadyNanoseconds();
    while (!songs_.empty() && songs_.front().number <= taken_) songs_.pop_front();
    ++taken_;
    state_ = State::kPlaying;
    output = output_;
    changed_.notify_all();
  }
  Release(taken_);
  if (output) output->Wake();
  return true;
}

void Playback::EndUntaken() {
  {
    std::lock_guard lock(mutex_);
    if (ended_song_ != Taken() || !FactsOf(taken_ + 1)) return;
  }
  Stop();
}

void Playback::Release(uint64_t number) {
  uint64_t released = released_;
  while (number > released && !released_.compare_exchange_weak(released, number)) {
  }
}

void Playback::Sent(int value, uint64_t song) {
  if (stop_) return;
  // Only the end of a song another follows on this output comes as a report held for its sound.
  if (value == 100) ended_song_ = static_cast<int64_t>(song);
  report_(value);
}

void Playback::ReadTags(SongDecoding& song) {
  SongTags tags = ReadSongTags(song.Source());
  if (stop_) return;  // what was read may be cut short
  bool taken;
  {
    std::lock_guard lock(mutex_);
    SongFacts* facts = FactsOf(song.Number());
    if (!facts) return;
    facts->tags = std::move(tags);
    taken = facts->number == taken_;
  }
  // A song not taken yet is told of when it is.
  if (taken && status_changed_) status_changed_();
}

void Playback::LengthFound(uint64_t number, int64_t length_us) {
  bool taken;
  {
    std::lock_guard lock(mutex_);
    SongFacts* facts = FactsOf(number);
    if (!facts) return;
    facts->length_us = length_us;
    taken = number == taken_;
  }
  if (taken && !stop_ && status_changed_) status_changed_();
}

void Playback::Fold(uint64_t bytes) {
  if (format_.rate > 0) folded_us_ += static_cast<double>(bytes) * 1e6 / format_.BytesPerSecond();
}

double Playback::HeardTimeOf(uint64_t bytes) const {
  return folded_us_ +
         (format_.rate > 0 ? static_cast<double>(bytes) * 1e6 / format_.BytesPerSecond() : 0);
}

void Playback::PublishPosition() {
  // The song the window has taken; its facts are the playback thread's own copy (this runs with
  // the output's lock held, so mutex_ is not taken here).
  const uint64_t taken = released_;
  for (const Timeline& song : timeline_) {
    if (song.number != taken) continue;
    position_us_ = static_cast<int64_t>(song.start_us +
                                        std::max(0.0, HeardTimeOf(heard_) - song.begins_at_us));
    position_told_at_ = SteadyNanoseconds();
    return;
  }
}

void Playback::SetOutput(std::unique_ptr<AudioOutput> output) {
  reports_.SendAll();
  // The new output starts with the sound after everything written so far.
  Fold(written_);
  written_ = heard_ = 0;
  PublishPosition();
  Swap(std::move(output));
}

void Playback::Swap(std::unique_ptr<AudioOutput> output) {
  std::shared_ptr<AudioOutput> old;
  std::lock_guard lock(mutex_);
  old = std::move(output_);
  output_ = std::move(output);
  if (output_ && state_ == State::kPaused) output_->SetPaused(true);
  if (output_ && stop_) output_->Stop();
}

bool Playback::Play(const uint8_t* samples, size_t bytes, PcmFormat format) {
  if (!output_ || !(format == format_)) {
    // A new song, or its rate or channels changed: what was written is heard out first.
    if (output_ && !Finish()) return false;
    format_ = format;
    std::unique_ptr<AudioOutput> output = OpenServerOutput(format);
    on_clock_ = false;
    if (output)
      SetOutput(std::move(output));
    else
      UseClock();
  } else if (on_clock_ && std::chrono::steady_clock::now() >= next_server_try_) {
    // The server may be back: the song sounds again from where its time has reached.
    auto now = std::chrono::steady_clock::now();
    next_server_try_ = now + kServerRetryEvery;
    if (ServerMayAnswer() || now >= next_full_server_try_) {
      next_full_server_try_ = now + kServerFullTryEvery;
      if (std::unique_ptr<AudioOutput> output = OpenServerOutput(format_, kServerRetryLimit)) {
        SetOutput(std::move(output));
        on_clock_ = false;
      }
    }
  }
  for (;;) {
    std::shared_ptr<AudioOutput> output;
    {
      std::lock_guard lock(mutex_);
      output = output_;
    }
    switch (output->Write(samples, bytes,
                          [this](auto heard, bool paused) { return Heard(heard, paused); })) {
      case AudioOutput::Outcome::kDone:
        written_ += bytes;
        return true;
      case AudioOutput::Outcome::kStopped:
        return false;
      case AudioOutput::Outcome::kFailed:
        // The server went away or stalled: the song goes on silently at real speed until the
        // server is back.
        UseClock();
        break;
    }
  }
}

AudioOutput::Clock::time_point Playback::Heard(std::optional<uint64_t> heard, bool paused) {
  if (heard) heard_ = std::max(heard_, *heard);
  reports_.Release(released_);
  PublishPosition();
  // Early by up to one piece of the output: the report goes with the write before its sound.
  // output_ is read without the lock: only this thread changes it, and the output calls here
  // with its own lock held, which Pause takes after ours.
  return reports_.SendHeard(heard, output_ ? output_->BatchBytes() : 0, paused,
                            format_.BytesPerSecond());
}

void Playback::UseClock() {
  uint64_t unheard = written_ > heard_ ? written_ - heard_ : 0;
  reports_.Carry(heard_);
  Fold(heard_);
  written_ = unheard;
  heard_ = 0;
  Swap(OpenClockOutput(format_, unheard));
  on_clock_ = true;
  next_server_try_ = std::chrono::steady_clock::now() + kServerRetryEvery;
  next_full_server_try_ = next_server_try_;
}

bool Playback::Finish() {
  // All of it was heard: no report waits any more, and nothing is left to carry.
  auto all_heard = [this] {
    reports_.Release(released_);
    reports_.SendAll();
    Fold(written_);
    written_ = heard_ = 0;
    PublishPosition();
    return true;
  };
  for (;;) {
    std::shared_ptr<AudioOutput> output;
    {
      std::lock_guard lock(mutex_);
      output = output_;
    }
    if (!output) return all_heard();
    switch (output->Drain([this](auto heard, bool paused) { return Heard(heard, paused); })) {
      case AudioOutput::Outcome::kDone:
        return all_heard();
      case AudioOutput::Outcome::kStopped:
        return false;
      case AudioOutput::Outcome::kFailed:
        // What the server took but never played goes by silently: the song ends on time.
        UseClock();
        break;
    }
  }
}

bool Playback::WaitPlaying(const std::function<bool()>& done,
                           const std::function<AudioOutput::Clock::time_point()>& look_by) {
  auto listener = [&](std::optional<uint64_t> heard, bool paused) {
    AudioOutput::Clock::time_point again = Heard(heard, paused);
    return look_by && !paused ? std::min(again, look_by()) : again;
  };
  while (!done()) {
    std::shared_ptr<AudioOutput> output;
    {
      std::lock_guard lock(mutex_);
      output = output_;
    }
    if (!output) break;
    switch (output->WaitUntil(listener, done)) {
      case AudioOutput::Outcome::kDone:
        break;
      case AudioOutput::Outcome::kStopped:
        return false;
      case AudioOutput::Outcome::kFailed:
        UseClock();
        break;
    }
  }
  return !stop_;
}

bool Playback::WaitTaken(uint64_t number) {
  return WaitPlaying([&] { return released_ >= number || stop_; });
}

bool Playback::WaitLeft(std::chrono::steady_clock::duration left) {
  return WaitPlaying([&] { return stop_ || Left() <= left; },
                     [&] {
                       // A millisecond late rather than a few bytes early.
                       return std::chrono::steady_clock::now() + (Left() - left) +
                              std::chrono::milliseconds(1);
                     });
}

std::chrono::steady_clock::duration Playback::Left() const {
  if (format_.rate <= 0) return {};
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(static_cast<double>(written_ - std::min(heard_, written_)) /
                                    format_.BytesPerSecond()));
}

std::optional<Playback::Answered> Playback::Ask(std::chrono::steady_clock::time_point deadline) {
  uint64_t question;
  {
    std::lock_guard lock(mutex_);
    question = ++question_;
    answer_.reset();
  }
  ask_following_(question);
  std::unique_lock lock(mutex_);
  changed_.wait_until(lock, deadline, [this] { return answer_.has_value() || stop_.load(); });
  if (stop_) return std::nullopt;
  return std::exchange(answer_, std::nullopt);
}

std::optional<PreparedSong> Playback::Ready(Answered answer, uint64_t number,
                                            std::chrono::steady_clock::time_point deadline) {
  if (!answer.second) return std::nullopt;
  std::shared_ptr<FollowingSong> following =
      FollowingSong::Start(std::move(answer.second), number, want_);
  {
    std::lock_guard lock(mutex_);
    // The songs given up or played out no longer need stopping.
    std::erase_if(followings_, [](const auto& f) { return f.use_count() == 1; });
    followings_.push_back(following);
    if (stop_) following->Stop();
  }
  std::optional<PreparedSong> next = following->TakeWithin(std::max(
      deadline - std::chrono::steady_clock::now(), std::chrono::steady_clock::duration::zero()));
  // It goes on this output only as the very same sound format.
  if (!next || stop_ || !(next->format == format_)) return std::nullopt;
  return next;
}

std::optional<PreparedSong> Playback::PrepareFollowing(const SongDecoding& song) {
  if (!ask_following_ || format_.rate <= 0) return std::nullopt;
  // The song must be ready while kLeastLeftToFollow of this one is still to be heard.
  auto deadline = [this] { return std::chrono::steady_clock::now() + Left() - kLeastLeftToFollow; };
  const auto left = Left();
  if (left < kLeastLeftToFollow) return std::nullopt;
  std::optional<Answered> answer = Ask(deadline());
  if (!answer) return std::nullopt;
  std::string key = answer->first;
  std::optional<PreparedSong> next = Ready(std::move(*answer), song.Number() + 1, deadline());
  if (!next) return std::nullopt;
  // Its sound goes to the server only shortly before this song's end: until then the window may
  // change its mind (a mode, a selection, a folder added), and is asked again.
  if (left > kChangeOfMindUntil) {
    if (!WaitLeft(kChangeOfMindUntil)) return std::nullopt;
    // Unanswered in time (a window that is busy), the song asked for first follows; the window
    // still decides at the end.
    if (std::optional<Answered> again = Ask(deadline()); again && again->first != key) {
      key = again->first;
      next = Ready(std::move(*again), song.Number() + 1, deadline());
      if (!next) return std::nullopt;
    } else if (again && again->second) {
      again->second->Abandon();
    }
  }
  if (stop_) return std::nullopt;
  const double begins_at = HeardTimeOf(written_);
  while (!timeline_.empty() && timeline_.front().number < released_) timeline_.pop_front();
  timeline_.push_back({next->song->Number(), begins_at, 0});
  {
    std::lock_guard lock(mutex_);
    songs_.push_back({.number = next->song->Number(),
                      .key = key,
                      .identity = next->song->Identity(),
                      .begins_at_us = begins_at,
                      .length_us = next->song->LengthMicroseconds(),
                      .made_sound = true});
  }
  // This song's end, exactly where the next one's first sample lies; then the next one's reports.
  reports_.Add(written_, 100, song.Number(), true);
  for (const auto& [at, value] : next->reports)
    reports_.Add(written_ + at, value, next->song->Number());
  return next;
}

bool Playback::PlayPrepared(PreparedSong& next) {
  // In the pieces the output asks for; only sound already decoded, so that nothing waits on the
  // next song's file before the window has taken it.
  for (size_t at = 0; at < next.samples.size();) {
    size_t piece = std::min(next.samples.size() - at, std::max<size_t>(1, want_));
    if (!Play(next.samples.data() + at, piece, next.format)) return false;
    at += piece;
  }
  next.song->WalkBeside(
      [this, number = next.song->Number()](int64_t length_us) { LengthFound(number, length_us); });
  return !stop_;
}

bool Playback::PlaySong(SongDecoding& song, int last, int pieces) {
  // Decoded sound is written in the pieces the output asks for; the first frame of a playback
  // goes out alone, so that the sound starts at once.
  std::vector<uint8_t> batch;
  PcmFormat batch_format;
  // The tags are read once the song's first full piece is written: the server then holds about a
  // second of it, enough to cover a slow read.
  auto write_batch = [&] {
    bool written = batch.empty() || Play(batch.data(), batch.size(), batch_format);
    if (written && !batch.empty()) {
      // The first sound is out: from now on a walk may read the file beside the decoding.
      if (++pieces == 1)
        song.WalkBeside(
            [this, number = song.Number()](int64_t length_us) { LengthFound(number, length_us); });
      if (pieces == 2) ReadTags(song);
      if (song.Number() == 0 && pieces == 1) {
        std::lock_guard lock(mutex_);
        songs_.front().made_sound = true;
      }
    }
    batch.clear();
    want_ = output_ ? std::max<size_t>(1, output_->BatchBytes())
                    : 1;  // only this thread changes output_
    return written;
  };
  for (;;) {
    // A walk that corrects the total may lower the value: what was reported stays.
    int value = std::max(last, song.Percent());
    // Due once the frame about to be decoded is heard.
    if (value != last) reports_.Add(written_ + batch.size(), value, song.Number());
    last = value;
    const uint8_t* samples = nullptr;
    size_t bytes = 0;
    PcmFormat format;
    if (!song.NextFrame(&samples, &bytes, &format) || stop_) break;
    if (!(format == batch_format) && !write_batch()) return false;
    batch_format = format;
    batch.insert(batch.end(), samples, samples + bytes);
    // No more than the output asks for at a time, so that one piece is one write.
    if (batch.size() + bytes > want_ && !write_batch()) return false;
  }
  if (!write_batch()) return false;
  if (pieces < 2) ReadTags(song);  // a song of one piece, or none
  return !stop_;
}

void Playback::Run() {
  int fd = opening_->Take();
  if (fd < 0) {
    {
      std::lock_guard lock(mutex_);
      if (stop_) return;
      state_ = State::kStopped;
      opened_ = false;
      ended_song_ = 0;
    }
    unopened_();
    return;
  }
  // The playback's own flag stops the first song's reads (it is not owned: it outlives the song).
  auto song = std::make_unique<SongDecoding>(
      fd, start_, std::shared_ptr<const std::atomic<bool>>(std::shared_ptr<void>(), &stop_), 0);
  timeline_.push_back({0, 0, song->StartMicroseconds()});
  {
    std::lock_guard lock(mutex_);
    songs_.push_back({.start_us = song->StartMicroseconds(),
                      .length_us = song->LengthMicroseconds(),
                      .started_at_end = song->StartedAtEnd()});
  }
  position_us_ = static_cast<int64_t>(song->StartMicroseconds());
  position_shown_ = position_us_.load();
  // Each song plays to the end of its audio; the next one, if any, follows on the same output.
  int last = -1, pieces = 0;
  while (song->HasAudio()) {
    // Which song follows is asked of the window once it has taken this one as playing: it answers
    // from its selection.
    if (!PlaySong(*song, last, pieces) || !WaitTaken(song->Number())) return;
    std::optional<PreparedSong> next = PrepareFollowing(*song);
    if (!next) break;
    // Its file is read on only once the window has taken it.
    if (!PlayPrepared(*next) || !WaitTaken(next->song->Number())) return;
    song = std::move(next->song);
    last = next->last_report;
    pieces = 1;
  }
  if (stop_ || !Finish()) return;
  // The song is over and heard out; a file without MPEG audio gets here at once. Its end is told
  // once the window has taken it: a song that followed another waits for that song's end to be
  // handled.
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return stop_ || taken_ == song->Number(); });
    if (stop_) return;
    state_ = State::kStopped;
    ended_song_ = Taken();
  }
  reports_.Release(song->Number());
  reports_.SendAll();
  report_(100);
}

}  // namespace audio
