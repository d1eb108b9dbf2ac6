/*
 * Each playback report moves the progress slider and runs the end-of-song action of the first
 * checked play-mode radio. kModes pairs each radio with its status caption, its end action and a
 * function naming the item that action would play, so ProgressHandler and FollowingSong always
 * choose the same mode. A press on the slider turns its x into a percentage, and a seek replays
 * the selected song from that percentage.
 */
#include "playback/progress.h"

#include <array>

#include "platform/audio/playback_service.h"
#include "playback/songs_without_sound.h"
#include "playback/track_commands.h"
#include "ui/main_window.h"
#include "ui/main_window_template.h"

namespace {

// Example: with 5 items, a selection of 4 is the last.
bool OnLastItem() {
  toolkit::ListBox& list = MainWindow().列表框1;
  return list.CurrentSelection() == list.ItemCount() - 1;
}

void RepeatOne() {
  if (RepeatWouldSpin()) return;
  PlayCommand();
}

// The spin check comes first, so a list whose every song ended silently stops instead of wrapping
// for ever.
void LoopList() {
  if (LoopWouldSpin()) return;
  if (OnLastItem()) {
    MainWindow().列表框1.SetCurrentSelection(0);
    PlaySelection();
  } else {
    NextCommand();
  }
}

// On the last item it selects item 0 and shows its name but plays nothing, so the list's end stops
// playback.
void InOrder() {
  if (OnLastItem()) {
    MainWindowControls& w = MainWindow();
    w.列表框1.SetCurrentSelection(0);
    w.透明标签_歌曲名.SetCaption(w.列表框1.ItemText(w.列表框1.CurrentSelection()));
  } else {
    NextCommand();
  }
}

// The item `index` when the list has one there, else -1.
int Listed(int index) {
  return index >= 0 && index < MainWindow().列表框1.ItemCount() ? index : -1;
}

// The item each end-of-song action plays from its beginning, or -1 for none.
int RepeatedItem() { return Listed(MainWindow().列表框1.CurrentSelection()); }
// Must match LoopList's wrap: with 3 items, a selection of 2 gives 0 and a selection of 1 gives 2.
int LoopedItem() { return Listed(OnLastItem() ? 0 : MainWindow().列表框1.CurrentSelection() + 1); }
// -1 on the last item because InOrder plays nothing there.
int NextInOrder() {
  return OnLastItem() ? -1 : Listed(MainWindow().列表框1.CurrentSelection() + 1);
}

struct PlayMode {
  toolkit::RadioBox& (*radio)();
  const char* status;
  void (*end_of_song)();
  int (*following)();  // the item end_of_song would play, or -1
};

// In the order the radios are tested: the first checked one decides.
const std::array<PlayMode, 3> kModes{{
    {[]() -> toolkit::RadioBox& { return MainWindow().单选框_单曲循环播放; },
     "当前播放模式为：单曲循环播放", RepeatOne, RepeatedItem},
    {[]() -> toolkit::RadioBox& { return MainWindow().单选框_列表循环播放; },
     "当前播放模式为：列表循环播放", LoopList, LoopedItem},
    {[]() -> toolkit::RadioBox& { return MainWindow().单选框_列表顺序播放; },
     "当前播放模式为：列表顺序播放", InOrder, NextInOrder},
}};

}  // namespace

void ProgressHandler(int value, int) {
  MainWindow().滑块条1.SetPosition(value);
  for (const PlayMode& mode : kModes) {
    if (!mode.radio().Checked()) continue;
    MainWindow().透明标签_状态.SetCaption(mode.status);
    // The status caption is set on every report, but only a report of exactly 100 ends the song;
    // with no radio checked only the slider moves.
    if (value == 100) mode.end_of_song();
    return;
  }
}

Text FollowingSong() {
  for (const PlayMode& mode : kModes) {
    if (!mode.radio().Checked()) continue;
    int item = mode.following();
    return item < 0 ? Text() : SongPath(item);
  }
  // No mode checked means no end action, so no song follows.
  return Text();
}

void SliderPressHandler(int x, int, int) {
  // The thumb's travel: the slider's width less the thumb (266 pixels).
  constexpr int kTravel = kProgressSliderWidth - toolkit::SliderBar::kThumbLength;
  // Example: x = 133 gives 133 * 100 / 266 = 50; the cast truncates toward zero.
  MainWindow().滑块条1.SetPosition(static_cast<int>(static_cast<double>(x) * 100.0 / kTravel));
}

void SeekCommand() {
  MainWindowControls& w = MainWindow();
  PlayFile(SongPath(w.列表框1.CurrentSelection()), w.滑块条1.Position(), w.标签1);
}
