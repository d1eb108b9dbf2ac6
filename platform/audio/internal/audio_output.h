// Where decoded sound goes: the sound server, or a silent clock that plays at real speed when
// no server can be reached. Write and Drain block on the playback's own thread; SetPaused and
// Stop come from other threads and take effect at once.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/audio/internal/decoder.h"

namespace audio {

class AudioOutput {
 public:
  using Clock = std::chrono::steady_clock;
  virtual ~AudioOutput() = default;
  enum class Outcome { kDone, kStopped, kFailed };
  // Told, whenever Write or Drain is about to wait, how many of the bytes written so far have
  // been heard (nothing when the output cannot tell yet) and whether the output is paused;
  // yields when it wants to be told again at the latest (Clock::time_point::max(): only after a
  // change). A wait with nothing to wake it for sleeps: no tick.
  using Listener = std::function<Clock::time_point(std::optional<uint64_t> heard, bool paused)>;
  // Blocks until every byte is taken (while paused nothing is taken), Stop() is called, or the
  // output fails (the server went away or hangs).
  virtual Outcome Write(const uint8_t* bytes, size_t length, const Listener& listener) = 0;
  // Blocks until what was written has been heard; while paused it waits.
  virtual Outcome Drain(const Listener& listener) = 0;
  // Blocks, telling the listener as Write does, until `done` holds (looked at again after each
  // tell and each Wake), Stop() is called, or the output fails.
  virtual Outcome WaitUntil(const Listener& listener, const std::function<bool()>& done) = 0;
  // How much sound is worth decoding and writing at once: the piece the output asks for.
  virtual size_t BatchBytes() const = 0;
  virtual void SetPaused(bool paused) = 0;
  virtual void Stop() = 0;
  // A Write or Drain that waits tells its listener again at once: what the listener answers has
  // changed. From any thread.
  virtual void Wake() = 0;
};

// A stream on the sound server, or nothing when the server cannot be reached, or the stream
// made, within `limit` each.
std::unique_ptr<AudioOutput> OpenServerOutput(
    PcmFormat format, std::chrono::milliseconds limit = std::chrono::milliseconds(1000));
// Plays nothing, at real speed; `unheard` bytes, taken over from an output that failed before
// they were heard, are played first.
std::unique_ptr<AudioOutput> OpenClockOutput(PcmFormat format, uint64_t unheard = 0);

// Whether a server could take a stream now; false only when the server last reached is known to
// be gone (its socket takes no connection). Cheap enough to ask several times a second.
bool ServerMayAnswer();

// Closes the connection to the sound server; the next OpenServerOutput connects again.
void CloseServerConnection();

}  // namespace audio
