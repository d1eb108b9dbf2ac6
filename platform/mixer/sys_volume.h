// SysVolume: the program's handle on the system's master output, PulseAudio's default sink (the
// master output on PulseAudio and PipeWire desktops). Every call on the server is bounded in
// time; without a server or a sink the operations do nothing and say so in their results.
#pragma once

#include <cstdint>

#include "platform/component.h"

class SysVolume : public Component {
 public:
  using Component::Component;

  // OpenLine's selector of the master line, the only line there is.
  static constexpr int kMasterLine = 4;
  // What OpenLine connected.
  enum Opened : int { kMuteOnly = -1, kNothing = 0, kBoth = 1, kVolumeOnly = -2 };
  // CloseLine's choice of control; any other value closes both.
  enum Which : int { kVolumeControl = 0, kMuteControl = 1, kBothControls = 2 };
  // GetMute's and SetMute's states.
  enum Mute : int { kSounding = 0, kMuted = 1, kMuteUnknown = -1 };

  // Releases both connections, then connects the volume and mute controls of the line; only
  // kMasterLine names one. An Opened value.
  int OpenLine(int selector);
  // Releases the chosen control's connection. Always 1.
  int CloseLine(int which);
  // kMuted, kSounding, or kMuteUnknown when the mute control is not connected or cannot be read.
  int GetMute();
  // kMuted or kSounding. 1 on success, 0 otherwise.
  int SetMute(int value);
  // The volume control's maximum (PulseAudio's normal volume, 100 %) as the last successful
  // OpenLine found it; 0 before any.
  uint32_t GetMaxVolume() const { return max_volume_; }
  // Left to the left channels, right to the right ones, the mean to the centre and LFE; on a line
  // whose channels have no sides, left to the first, right to the second (a mono line takes left
  // only) and the mean to the rest. Two equal levels reach every channel of a surround line.
  // 1 on success, 0 otherwise.
  int SetVolume(uint32_t left, uint32_t right);

 private:
  bool volume_open_ = false, mute_open_ = false;
  uint32_t sink_ = 0;  // the line: the default sink's index
  uint32_t max_volume_ = 0;
};
