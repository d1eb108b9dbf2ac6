#include "platform/audio/internal/playback.h"

#include <unistd.h>

#include <algorithm>
#include <vector>

#include "platform/audio/internal/decoder.h"
#include "platform/audio/internal/file_source.h"
#include "platform/audio/internal/mp3_scanner.h"

namespace audio {
namespace {

// How far a playing song's place moves on with the clock past what the server last told.
constexpr std::chrono::microseconds kMostMovedOn = std::chrono::seconds(2);

int64_t SteadyNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

constexpr size_t kChunk = 16 * 1024;
// While a song goes on silently, the server is looked for after kServerRetryFirst, then twice as
// long after each try that finds none, up to kServerRetryMost (a try makes a whole new
// connection), each time for no longer than kServerRetryLimit: the clock keeps the song's time
// meanwhile.
constexpr auto kServerRetryFirst = std::chrono::milliseconds(500);
constexpr auto kServerRetryMost = std::chrono::milliseconds(4000);
constexpr auto kServerRetryLimit = std::chrono::milliseconds(100);
// Past this much data without a frame the song is over: what follows (zeros of a sparse file,
// junk, a tag) is no sound, and searching all of it for a frame would only burn time.
constexpr uint64_t kMostBytesWithoutFrame = 1 << 20;

}  // namespace

Playback::Playback(std::shared_ptr<SongOpening> opening, int start, std::function<void(int)> report,
                   std::function<void()> unopened, std::function<void()> tags_read)
    : opening_(std::move(opening)),
      start_(std::clamp(start, 0, 100)),
      report_(std::move(report)),
      unopened_(std::move(unopened)),
      tags_read_(std::move(tags_read)),
      reports_([this](int value) {
        if (!stop_) report_(value);
      }) {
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
  if (fd_ >= 0) close(fd_);
}

void Playback::Pause() {
  // The place the clock has reached stays shown while paused.
  PositionMicroseconds();
  std::lock_guard lock(mutex_);
  if (state_ != State::kPlaying) return;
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
  return state_;
}

bool Playback::EndedSilent() {
  std::lock_guard lock(mutex_);
  return state_ == State::kStopped && opened_ && !made_sound_ && !started_at_end_;
}

std::optional<SongTags> Playback::Tags() {
  std::lock_guard lock(mutex_);
  return tags_;
}

void Playback::ReadTags(const ByteSource& source) {
  SongTags tags = ReadSongTags(source);
  if (stop_) return;  // what was read may be cut short
  {
    std::lock_guard lock(mutex_);
    tags_ = std::move(tags);
  }
  if (tags_read_) tags_read_();
}

void Playback::Fold(uint64_t bytes) {
  if (format_.rate > 0) folded_us_ += static_cast<double>(bytes) * 1e6 / format_.BytesPerSecond();
}

void Playback::PublishPosition() {
  double heard =
      format_.rate > 0 ? static_cast<double>(heard_) * 1e6 / format_.BytesPerSecond() : 0;
  position_us_ = static_cast<int64_t>(start_us_ + folded_us_ + heard);
  position_told_at_ = SteadyNanoseconds();
}

int64_t Playback::PositionMicroseconds() {
  int64_t place = position_us_;
  const int64_t told_at = position_told_at_;
  if (told_at != 0 && CurrentState() == State::kPlaying) {
    const int64_t since_us = (SteadyNanoseconds() - told_at) / 1000;
    place += std::clamp<int64_t>(since_us, 0, kMostMovedOn.count());
    if (length_us_ > 0) place = std::min<int64_t>(place, length_us_);
  }
  // What was shown is never taken back: the server's word may be a little behind the clock's.
  int64_t shown = position_shown_;
  while (place > shown && !position_shown_.compare_exchange_weak(shown, place)) {
  }
  return std::max(place, shown);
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
    if (std::unique_ptr<AudioOutput> output = OpenServerOutput(format_, kServerRetryLimit)) {
      SetOutput(std::move(output));
      on_clock_ = false;
    } else {
      server_retry_every_ =
          std::min<std::chrono::steady_clock::duration>(2 * server_retry_every_, kServerRetryMost);
      next_server_try_ = std::chrono::steady_clock::now() + server_retry_every_;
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
        if (!made_sound_) {
          std::lock_guard lock(mutex_);
          made_sound_ = true;
        }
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
  server_retry_every_ = kServerRetryFirst;
  next_server_try_ = std::chrono::steady_clock::now() + server_retry_every_;
}

bool Playback::Finish() {
  // All of it was heard: no report waits any more, and nothing is left to carry.
  auto all_heard = [this] {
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

void Playback::Run() {
  fd_ = opening_->Take();
  if (fd_ < 0) {
    {
      std::lock_guard lock(mutex_);
      if (stop_) return;
      state_ = State::kStopped;
      opened_ = false;
    }
    unopened_();
    return;
  }
  FileSource source(fd_, &stop_);
  auto layout = ScanStream(source);
  if (layout) {
    StartPoint start = StartAt(source, *layout, start_);
    uint64_t counted = start.frames_counted, offset = start.offset;
    length_us_ = layout->MicrosecondsOf(layout->total_frames);
    start_us_ = static_cast<double>(layout->MicrosecondsOf(counted));
    position_us_ = static_cast<int64_t>(start_us_);
    position_shown_ = position_us_.load();
    if (offset >= layout->audio_end) {
      std::lock_guard lock(mutex_);
      started_at_end_ = true;
    }
    Decoder decoder(offset == layout->first_frame);
    std::vector<uint8_t> chunk(kChunk);
    // Decoded sound is written in the pieces the output asks for; the first frame goes out alone,
    // so that the sound starts at once.
    std::vector<uint8_t> batch;
    PcmFormat batch_format;
    size_t want = 1;
    // The tags are read once the first full piece is written: the server then holds about a
    // second of sound, enough to cover a slow read.
    int pieces = 0;
    auto write_batch = [&] {
      bool written = batch.empty() || Play(batch.data(), batch.size(), batch_format);
      if (written && !batch.empty() && ++pieces == 2) ReadTags(source);
      batch.clear();
      want = output_ ? std::max<size_t>(1, output_->BatchBytes())
                     : 1;  // only this thread changes output_
      return written;
    };
    int last = -1;
    for (;;) {
      int value = static_cast<int>(std::min<uint64_t>(99, counted * 100 / layout->total_frames));
      // Due once the frame about to be decoded is heard.
      if (value != last) reports_.Add(written_ + batch.size(), value);
      last = value;
      const uint8_t* samples = nullptr;
      size_t bytes = 0;
      bool more = true;
      uint64_t without_frame = 0;
      while (decoder.NextFrame(&samples, &bytes) == Decoder::Result::kNeedMore) {
        size_t n = offset < layout->audio_end
                       ? source.Read(offset, chunk.data(),
                                     std::min<uint64_t>(kChunk, layout->audio_end - offset))
                       : 0;
        if (n == 0 || without_frame >= kMostBytesWithoutFrame) {
          more = false;
          break;
        }
        offset += n;
        without_frame += n;
        decoder.Feed(chunk.data(), n);
      }
      if (!more || stop_) break;
      ++counted;
      if (!(decoder.Format() == batch_format) && !write_batch()) return;
      batch_format = decoder.Format();
      batch.insert(batch.end(), samples, samples + bytes);
      // No more than the output asks for at a time, so that one piece is one write.
      if (batch.size() + bytes > want && !write_batch()) return;
    }
    if (!write_batch()) return;
    if (pieces < 2) ReadTags(source);  // a song of one piece, or none
    if (stop_ || !Finish()) return;
  }
  // The song is over and heard out; a file without MPEG audio gets here at once.
  {
    std::lock_guard lock(mutex_);
    if (stop_) return;
    state_ = State::kStopped;
  }
  report_(100);
}

}  // namespace audio
