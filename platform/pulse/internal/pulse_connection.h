// One connection to the PulseAudio server (PipeWire serves it too), shared by every playback:
// a threaded main loop and a context, made on first use and made again after the server went
// away. Every wait on the server is bounded in time.
#pragma once

#include <pulse/pulseaudio.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace pulse {

class PulseConnection {
 public:
  static PulseConnection& Instance();

  // The main loop's lock; every call into libpulse is made while holding it.
  void Lock();
  void Unlock();
  // A ready context, connecting first if needed; nullptr when the server cannot be reached
  // within `limit`. A connection that is not ready in time is left to go on: the next call
  // waits on it again, and no caller ever drops one another is waiting on. Call with the lock
  // held.
  pa_context* Context(std::chrono::milliseconds limit = std::chrono::milliseconds(1000));
  // Waits (lock held) until `done` holds or `limit` has passed, or until `deadline`; yields
  // `done()`. The waiter sleeps until a Signal or its time: no tick wakes it meanwhile.
  bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);
  bool WaitUntil(const std::function<bool()>& done, std::chrono::steady_clock::time_point deadline);
  // Wakes every waiter (lock held).
  void Signal();
  // The connection `context` (if it is still the one) does not answer though it is ready: the
  // server it leads to hangs, or another took its place. It is let go, so that the next Context
  // connects anew. Call with the lock held.
  void Forget(pa_context* context);
  // Whether the server could answer now: false only when the socket the last ready connection
  // went through takes no connection (the server is gone and not back yet). A few microseconds,
  // with no connection made, so that a song going on without its server can ask often. Call with
  // the lock held.
  bool MayAnswer() const;
  // Disconnects and stops the main loop.
  void Close();

 private:
  PulseConnection() = default;
  void Connect();  // a new context, connecting
  void Disconnect();
  std::mutex making_;  // guards the making and the end of loop_
  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  std::chrono::steady_clock::time_point connect_began_;  // of context_
  // The file-system socket of the last connection that became ready; empty when it was none.
  std::string socket_path_;
  // Waiters sleep on their own condition rather than the main loop's, so that a wait can end at
  // a time of its own without a timer on the main loop. Counted under wake_mutex_.
  std::mutex wake_mutex_;
  std::condition_variable wake_;
  uint64_t signals_ = 0;
};

// A connection kept from being freed while a caller uses it across waits: it may be let go and
// replaced meanwhile, and then only fails what is asked of it. Released with the lock held.
struct ContextUnref {
  void operator()(pa_context* context) const { pa_context_unref(context); }
};
using HeldContext = std::unique_ptr<pa_context, ContextUnref>;

// Holds the main loop's lock for a scope.
struct PulseLock {
  PulseLock() { PulseConnection::Instance().Lock(); }
  ~PulseLock() { PulseConnection::Instance().Unlock(); }
  PulseLock(const PulseLock&) = delete;
  PulseLock& operator=(const PulseLock&) = delete;
};

}  // namespace pulse
