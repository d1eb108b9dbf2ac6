// What the player makes of files from elsewhere, for bench/corpus_check/corpus_check.py.
//
//   corpus_probe tags FILE...
//     One line per file: file, title, artist, album (as the tag reader gives them), and the length
//     in microseconds that the stream scan gives, with the walk of its frames where it wants one
//     (what the media controls and reports use once the walk is done); "-" where the scan finds
//     no audio.
//   corpus_probe seek FILE PERCENT RECORDING
//     Inside the headless bench: plays FILE from PERCENT through the playback service, records
//     the sink's monitor until it holds 2 s of sound (or the song is over), and writes the
//     recording (16-bit mono, 44100 Hz) to RECORDING. One line: the first report, the length and
//     the place the service tells at the moment the recording stops, in microseconds, and
//     whether the song was over by then.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/audio/internal/frame_walk.h"
#include "platform/audio/internal/mp3_scanner.h"
#include "platform/audio/internal/playback_status.h"
#include "platform/audio/internal/song_tags.h"
#include "platform/audio/playback_service.h"
#include "platform/toolkit/controls.h"
#include "tests/support/qt_helpers.h"
#include "tests/support/recorder.h"

namespace {

// Tabs and line ends would break the line into columns; backslashes keep the escape readable.
std::string Field(const std::string& text) {
  std::string out;
  for (char c : text) {
    const char* escaped = c == '\t'   ? "\\t"
                          : c == '\n' ? "\\n"
                          : c == '\r' ? "\\r"
                          : c == '\0' ? "\\0"
                          : c == '\\' ? "\\\\"
                                      : nullptr;
    if (escaped)
      out += escaped;
    else
      out += c;
  }
  return out;
}

int Tags(int count, char** files) {
  for (int i = 0; i < count; ++i) {
    std::ifstream in(files[i], std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    audio::MemorySource source(bytes);
    audio::SongTags tags = audio::ReadSongTags(source);
    auto layout = audio::ScanStream(source);
    // As the playback has it once the walk beside its first sound is done.
    if (layout && layout->WantsWalk())
      audio::AdoptWalk(
          *layout, std::make_shared<const audio::FrameIndex>(audio::WalkFrames(source, *layout)));
    std::string length =
        layout ? std::to_string(layout->MicrosecondsOf(layout->total_frames)) : std::string("-");
    std::printf("%s\t%s\t%s\t%s\t%s\n", Field(files[i]).c_str(), Field(tags.title).c_str(),
                Field(tags.artist).c_str(), Field(tags.album).c_str(), length.c_str());
    std::fflush(stdout);
  }
  return 0;
}

int Seek(const char* file, int percent, const char* recording_path) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  auto window = testing_support::BuildMainWindow();
  toolkit::Label& label = window->Get<toolkit::Label>("标签1");
  int first_report = -1;
  bool ended = false;
  label.Feedback = [&](int value, int) {
    if (first_report < 0) first_report = value;
    ended = ended || value == 100;
  };
  testing_support::SinkRecorder recorder;
  if (!recorder.Started()) {
    std::fprintf(stderr, "corpus_probe: no sink to record (run inside scripts/headless-bench)\n");
    return 2;
  }
  PlayFile(file, percent, label);
  // A quiet level, so that a soft passage counts as sound.
  constexpr int kLevel = 64;
  testing_support::WaitUntil([&] {
    std::vector<int16_t> sound = recorder.SoFar();
    return ended || testing_support::FirstSound(sound, kLevel) + testing_support::SamplesIn(2000) <
                        sound.size();
  });
  int64_t position = CurrentSongPosition(), length = CurrentSongLength();
  std::vector<int16_t> samples = recorder.Stop();
  PlayFile("", label);
  std::ofstream out(recording_path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(samples.data()),
            static_cast<std::streamsize>(samples.size() * sizeof(int16_t)));
  std::printf("%d\t%lld\t%lld\t%d\n", first_report, static_cast<long long>(length),
              static_cast<long long>(position), ended ? 1 : 0);
  return out ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "tags") return Tags(argc - 2, argv + 2);
  if (mode == "seek" && argc == 5) return Seek(argv[2], std::atoi(argv[3]), argv[4]);
  std::fprintf(stderr,
               "usage: corpus_probe tags FILE...\n"
               "       corpus_probe seek FILE PERCENT RECORDING\n");
  return 2;
}
