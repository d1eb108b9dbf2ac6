/*
 * Runs a private sound server for tests inside a fresh temporary folder. The constructor picks
 * PulseAudio or PipeWire from TAZMEL_BENCH_SOUND; for PipeWire it writes a config fragment that
 * adds the private_out null sink. Start spawns the daemons with HOME and the runtime and config
 * folders pointed into that folder. It polls pactl until private_out is listed, then makes it the
 * default and reloads every sink AddSink recorded. Kill, Freeze and Thaw signal the recorded pids,
 * and the free functions run pactl and parse its tab-separated short listings.
 */
#include "tests/support/sound_server.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/child_process.h"

namespace testing_support {

PrivateSoundServer::PrivateSoundServer() {
  char pattern[] = "/tmp/tazmel-pulse.XXXXXX";
  // mkdtemp replaces the X's of pattern in place, so on success pattern names the new folder.
  folder_ = mkdtemp(pattern) ? pattern : "/tmp";
  const char* bench = std::getenv("TAZMEL_BENCH_SOUND");
  pipewire_ = bench && std::string(bench) == "pipewire";
  if (pipewire_) {
    // Spawn points XDG_CONFIG_HOME at this folder's .config, so this fragment reaches only this
    // server's PipeWire.
    std::filesystem::create_directories(folder_ + "/.config/pipewire/pipewire.conf.d");
    std::ofstream(folder_ + "/.config/pipewire/pipewire.conf.d/private.conf")
        << "context.objects = [ { factory = adapter args = { factory.name = "
           "support.null-audio-sink\n"
           "  node.name = private_out media.class = \"Audio/Sink\" audio.position = [ FL FR ]\n"
           "  monitor.channel-volumes = true object.linger = true priority.session = 2000 } } ]\n";
  }
}

PrivateSoundServer::~PrivateSoundServer() {
  Kill();
  std::error_code ignored;
  // Kill runs first, so no daemon still uses the folder when it is removed; removal errors are
  // ignored.
  std::filesystem::remove_all(folder_, ignored);
}

pid_t PrivateSoundServer::Spawn(const std::vector<std::string>& command) const {
  pid_t pid = fork();
  if (pid == 0) {
    // These variables are set only in the child, so the test process's own environment is
    // untouched. Sockets and runtime files land in folder_.
    setenv("HOME", folder_.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder_ + "/.config").c_str(), 1);
    setenv("PIPEWIRE_RUNTIME_DIR", folder_.c_str(), 1);
    // Off the session bus: a server there claims names another server of the bench holds. Only
    // PipeWire's session manager needs the bus, and claims nothing there.
    if (command[0] != "wireplumber")
      setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + folder_ + "/no-bus").c_str(), 1);
    std::vector<char*> arguments;
    arguments.reserve(command.size() + 1);
    for (const std::string& argument : command)
      arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    // The daemons' standard output and standard error are discarded.
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execvp(arguments[0], arguments.data());
    // Reached only when exec failed.
    _exit(127);
  }
  return pid;
}

bool PrivateSoundServer::Start() {
  // Any running server is killed first, so calling Start again restarts the server.
  Kill();
  if (pipewire_) {
    pids_.push_back(Spawn({"pipewire"}));
    // pipewire must have made its socket before the session manager and the PulseAudio service
    // connect to it. The loop waits up to 600 × 50 ms, about 30 s, and the other two start anyway
    // after that.
    for (int i = 0; i < 600 && !std::filesystem::exists(folder_ + "/pipewire-0"); ++i)
      usleep(50 * 1000);
    pids_.push_back(Spawn({"wireplumber"}));
    pids_.push_back(Spawn({"pipewire-pulse"}));
  } else {
    // -n skips the default startup script, so only the null sink and the socket protocol load.
    // Anonymous auth lets clients connect without an auth cookie.
    pids_.push_back(Spawn({"pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n",
                           "--use-pid-file=no", "--log-target=stderr", "--log-level=0", "-L",
                           "module-null-sink sink_name=private_out", "-L",
                           "module-native-protocol-unix auth-anonymous=1 socket=" + Socket()}));
  }
  // Up once it answers and lists its sink.
  for (int i = 0; i < 600; ++i) {
    // SinkIndex yields "" until pactl reaches the server and the server lists private_out.
    if (!SinkIndex("private_out", Address()).empty()) {
      Pactl("set-default-sink private_out");
      // A freshly started server has only its own sink, so sinks added earlier are loaded again.
      // Any one that does not appear makes Start fail.
      for (const auto& [sink, channels] : sinks_)
        if (!LoadSink(sink, channels)) return false;
      return true;
    }
    usleep(50 * 1000);
  }
  return false;
}

bool PrivateSoundServer::AddSink(const std::string& sink, int channels) {
  // The sink is recorded even when loading fails, so every later Start tries it again.
  sinks_.emplace_back(sink, channels);
  return LoadSink(sink, channels);
}

bool PrivateSoundServer::LoadSink(const std::string& sink, int channels) const {
  // pactl's output is not checked. Success means the sink appears, polled for about 30 s.
  Pactl("load-module module-null-sink sink_name=" + sink + " channels=" + std::to_string(channels));
  for (int i = 0; i < 600; ++i) {
    if (!SinkIndex(sink, Address()).empty()) return true;
    usleep(50 * 1000);
  }
  return false;
}

void PrivateSoundServer::Freeze() {
  // Every recorded process is signalled, so under PipeWire all three daemons stop together.
  for (pid_t pid : pids_) kill(pid, SIGSTOP);
}

void PrivateSoundServer::Thaw() {
  for (pid_t pid : pids_) kill(pid, SIGCONT);
}

std::string PrivateSoundServer::Pactl(const std::string& arguments) const {
  return testing_support::Pactl(arguments, Address());
}

std::vector<std::string> PrivateSoundServer::StreamSinks() const {
  return testing_support::StreamSinks(Address());
}

void PrivateSoundServer::Kill() {
  for (pid_t pid : pids_) kill(pid, SIGKILL);
  // All processes are killed before any is reaped, and each is then waited for so none is left as
  // a zombie.
  for (pid_t pid : pids_) waitpid(pid, nullptr, 0);
  pids_.clear();
  std::error_code ignored;
  // The socket and lock files are removed so the next Start begins without the previous server's
  // files.
  std::filesystem::remove(Socket(), ignored);
  std::filesystem::remove(folder_ + "/pipewire-0", ignored);
  std::filesystem::remove(folder_ + "/pipewire-0.lock", ignored);
}

std::string Pactl(const std::string& arguments, const std::string& address) {
  // PULSE_SERVER is set as a shell prefix, for this command only.
  return CommandOutput((address.empty() ? "" : "PULSE_SERVER=" + address + " ") + "pactl " +
                       arguments);
}

namespace {
// The lines of pactl's short listing of `what`, each split at its tabs.
std::vector<std::vector<std::string>> ShortList(const std::string& what,
                                                const std::string& address) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(Pactl("list short " + what, address));
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream cells(line);
    for (std::string field; std::getline(cells, field, '\t');) fields.push_back(field);
    // Lines with fewer than two fields are dropped, so callers can read row[0] and row[1] without
    // checks.
    if (fields.size() >= 2) rows.push_back(fields);
  }
  return rows;
}
}  // namespace

std::string SinkIndex(const std::string& sink, const std::string& address) {
  for (const auto& row : ShortList("sinks", address))
    if (row[1] == sink) return row[0];
  return "";
}

std::vector<std::string> StreamSinks(const std::string& address) {
  std::vector<std::string> sinks;
  // Column 1 of a sink-input row is the index of the sink it plays into.
  for (const auto& row : ShortList("sink-inputs", address)) sinks.push_back(row[1]);
  return sinks;
}

}  // namespace testing_support
