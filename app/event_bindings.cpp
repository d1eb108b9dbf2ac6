/*
 * Connects every control of the main window to its command or handler. Commands that start a song
 * (play, list selection, next, previous, seek) are wrapped in StartedByUser, while continue, pause
 * and mute are bound directly. It also registers the callback for the following song and offers
 * the media controls, which reuse the buttons' handlers.
 */
#include "app/event_bindings.h"

#include "app/start_and_exit.h"
#include "platform/audio/playback_service.h"
#include "platform/desktop/media_controls.h"
#include "playback/progress.h"
#include "playback/songs_without_sound.h"
#include "playback/track_commands.h"
#include "playlist/playlist.h"
#include "ui/main_window.h"
#include "ui/tray_handlers.h"
#include "volume/volume_commands.h"

void BindMainWindowEvents(toolkit::Window& window) {
  // The controls are reached through the names NameMainWindow gives this window, so it has to run
  // before any binding below.
  MainWindowControls& w = NameMainWindow(window);
  w.窗口.Created = MainWindowCreated;
  w.窗口.TrayEvent = TrayHandler;
  w.窗口.PositionChanged = MinimiseHandler;
  w.按钮_静音.Clicked = MuteCommand;
  w.横向滚动条1.PositionChanged = VolumeCommand;
  w.按钮_继续.Clicked = ContinueCommand;
  w.标签1.Feedback = ProgressHandler;
  // Choosing a list item and pressing the play button both run the same wrapped PlayCommand.
  w.列表框1.ListItemSelected = StartedByUser<PlayCommand>;
  w.按钮_添加.Clicked = AddCommand;
  w.按钮_退出.Clicked = ExitCommand;
  w.按钮_暂停.Clicked = PauseCommand;
  w.按钮_下一首.Clicked = StartedByUser<NextCommand>;
  w.按钮_上一首.Clicked = StartedByUser<PreviousCommand>;
  w.按钮_播放.Clicked = StartedByUser<PlayCommand>;
  w.滑块条1.PositionChanged = StartedByUser<SeekCommand>;
  // Pressing on the slider has its own handler, apart from the seek that a change of position
  // triggers.
  w.滑块条1.LeftMousePressed = SliderPressHandler;
  // The song that an end of song will play follows it without a gap.
  AskFollowingSong(FollowingSong);

  // Media keys and the desktop's player controls press the same buttons.
  OfferMediaControls(window, {.play = ContinueCommand,
                              .pause = PauseCommand,
                              .next = StartedByUser<NextCommand>,
                              .previous = StartedByUser<PreviousCommand>,
                              .raise = RaiseHandler,
                              .quit = ExitCommand,
                              .title = &w.透明标签_歌曲名,
                              .progress = &w.滑块条1});
}
