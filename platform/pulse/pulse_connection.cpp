#include "platform/pulse/internal/pulse_connection.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/program_resources.h"

namespace pulse {
namespace {

void ContextChanged(pa_context*, void*) { PulseConnection::Instance().Signal(); }

// A server answers a new connection well within this, even a busy one.
constexpr auto kConnectPatience = std::chrono::milliseconds(1500);

// The socket file of a server named as the library names it ("unix:/path" or "/path"); empty
// for a server reached otherwise (TCP).
std::string SocketPath(const char* server) {
  std::string_view name = server ? server : "";
  if (name.starts_with("unix:")) name.remove_prefix(5);
  return name.starts_with('/') ? std::string(name) : std::string();
}

// Whether something listens on the socket file: a connection that is refused or finds no file
// means the server is gone. The connection is dropped at once, before it is ever spoken on.
bool Listening(const std::string& path) {
  sockaddr_un address{};
  if (path.size() >= sizeof address.sun_path) return true;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return true;
  int result = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  bool gone = result != 0 && (errno == ENOENT || errno == ECONNREFUSED || errno == ENOTDIR);
  close(fd);
  return !gone;
}

}  // namespace

PulseConnection& PulseConnection::Instance() {
  static auto* connection = new PulseConnection;  // lives until the process ends
  return *connection;
}

void PulseConnection::Lock() {
  pa_threaded_mainloop* loop;
  {
    // The first user may be the user-interface thread (the mixer) or a playback thread.
    std::lock_guard<std::mutex> making(making_);
    if (!loop_) {
      loop_ = pa_threaded_mainloop_new();
      pa_threaded_mainloop_start(loop_);
    }
    loop = loop_;
  }
  pa_threaded_mainloop_lock(loop);
}

void PulseConnection::Unlock() { pa_threaded_mainloop_unlock(loop_); }

void PulseConnection::Signal() {
  {
    std::lock_guard lock(wake_mutex_);
    ++signals_;
  }
  wake_.notify_all();
}

bool PulseConnection::WaitUntil(const std::function<bool()>& done,
                                std::chrono::milliseconds limit) {
  return WaitUntil(done, std::chrono::steady_clock::now() + limit);
}

bool PulseConnection::WaitUntil(const std::function<bool()>& done,
                                std::chrono::steady_clock::time_point deadline) {
  while (!done()) {
    std::unique_lock lock(wake_mutex_);
    // Read with the main loop's lock held: a Signal from now on is seen.
    uint64_t seen = signals_;
    Unlock();
    auto signalled = [&] { return signals_ != seen; };
    bool woken = true;
    if (deadline == std::chrono::steady_clock::time_point::max())
      wake_.wait(lock, signalled);
    else
      woken = wake_.wait_until(lock, deadline, signalled);
    lock.unlock();
    Lock();
    if (!woken) break;
  }
  return done();
}

pa_context* PulseConnection::Context(std::chrono::milliseconds limit) {
  if (context_ && pa_context_get_state(context_) == PA_CONTEXT_READY) return context_;
  // A connection still being made is waited for, and not dropped while another thread may be
  // waiting on it (each waiter holds it). One that failed or ended is made again, and so is one
  // still being made after kConnectPatience: a listener that takes connections and never answers
  // may have been replaced by a server since.
  if (!context_ || !PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)) ||
      std::chrono::steady_clock::now() - connect_began_ > kConnectPatience)
    Connect();
  if (!context_) return nullptr;
  // Held for the wait, which lets go of the lock: another thread may make a new one meanwhile.
  pa_context* context = pa_context_ref(context_);
  WaitUntil(
      [context] {
        return pa_context_get_state(context) == PA_CONTEXT_READY ||
               !PA_CONTEXT_IS_GOOD(pa_context_get_state(context));
      },
      limit);
  bool ready = pa_context_get_state(context) == PA_CONTEXT_READY && context == context_;
  pa_context_unref(context);
  if (ready) socket_path_ = SocketPath(pa_context_get_server(context_));
  return ready ? context_ : nullptr;
}

bool PulseConnection::MayAnswer() const { return socket_path_.empty() || Listening(socket_path_); }

void PulseConnection::Forget(pa_context* context) {
  if (context && context == context_) Disconnect();
}

void PulseConnection::Connect() {
  Disconnect();
  connect_began_ = std::chrono::steady_clock::now();
  pa_proplist* properties = pa_proplist_new();
  const ProgramResources& product = CurrentResources();
  pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, product.product_name);
  pa_proplist_sets(properties, PA_PROP_APPLICATION_ICON_NAME, product.desktop_id);
  context_ = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop_), product.product_name,
                                          properties);
  pa_proplist_free(properties);
  if (!context_) return;
  pa_context_set_state_callback(context_, ContextChanged, nullptr);
  // Never start a server of our own: no server means silence.
  if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) Disconnect();
}

void PulseConnection::Disconnect() {
  if (!context_) return;
  pa_context_set_state_callback(context_, nullptr, nullptr);
  pa_context_disconnect(context_);
  pa_context_unref(context_);
  context_ = nullptr;
}

void PulseConnection::Close() {
  std::lock_guard<std::mutex> making(making_);
  if (!loop_) return;
  pa_threaded_mainloop_lock(loop_);
  Disconnect();
  pa_threaded_mainloop_unlock(loop_);
  pa_threaded_mainloop_stop(loop_);
  pa_threaded_mainloop_free(loop_);
  loop_ = nullptr;
}

}  // namespace pulse
