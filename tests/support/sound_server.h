// A sound server of a test's own, on a socket of its own with a null sink, that the test can
// kill, freeze and start again: a PulseAudio daemon, or on a PipeWire bench (TAZMEL_BENCH_SOUND
// is "pipewire") PipeWire with WirePlumber and its PulseAudio service. Clients reach it through
// PULSE_SERVER; never the user's server. Also pactl against it or against the server clients
// reach by default (the bench's).
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace testing_support {

class PrivateSoundServer {
 public:
  PrivateSoundServer();
  ~PrivateSoundServer();
  // Starts the daemon and waits until it answers, with every sink added so far; false if it did
  // not come up.
  bool Start();
  // Whether it was started and not killed since.
  bool Started() const { return !pids_.empty(); }
  // A null sink of `channels` channels named `sink`, beside its own; there again after every
  // Start. False if it did not appear.
  bool AddSink(const std::string& sink, int channels);
  // Kills it at once (SIGKILL, every process of it), as a crash would.
  void Kill();
  // Stops it answering (SIGSTOP), as a hung server would, and lets it go on (SIGCONT).
  void Freeze();
  void Thaw();
  // Runs pactl against it; yields what pactl printed.
  std::string Pactl(const std::string& arguments) const;
  // The streams on it: one sink index a stream.
  std::vector<std::string> StreamSinks() const;
  // "unix:/path/to/socket", for PULSE_SERVER.
  std::string Address() const { return "unix:" + Socket(); }

 private:
  std::string Socket() const { return folder_ + (pipewire_ ? "/pulse/native" : "/native"); }
  pid_t Spawn(const std::vector<std::string>& command) const;
  bool LoadSink(const std::string& sink, int channels) const;

  std::string folder_;
  bool pipewire_ = false;
  std::vector<pid_t> pids_;                         // in the order started
  std::vector<std::pair<std::string, int>> sinks_;  // added, with their channels
};

// Runs pactl against the server at `address` ("unix:/path"), or when it is empty against the one
// clients reach by default; yields what pactl printed on standard output.
std::string Pactl(const std::string& arguments, const std::string& address = "");
// The index of the sink named `sink` on that server, as `pactl list short sinks` gives it; ""
// if none.
std::string SinkIndex(const std::string& sink, const std::string& address = "");
// The sinks the streams on that server play into, one index a stream, as `pactl list short
// sink-inputs` gives them.
std::vector<std::string> StreamSinks(const std::string& address = "");

}  // namespace testing_support
