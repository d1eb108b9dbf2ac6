// Who the program is: its version information, and the names the desktop knows it by (its menu
// entry and icon, its name on the session bus). The platform reads them from ProgramResources.
#pragma once

inline constexpr char kProductName[] = "TazmelMP3播放器";
inline constexpr char kVersion[] = "1.0.0.0";
inline constexpr char kFileDescription[] = "本程序目前支持MP3格式。";
inline constexpr char kComments[] = "敬请关注后续更新会支持其他格式";
inline constexpr char kDesktopId[] = "tazmel-mp3";  // assets/desktop/tazmel-mp3.desktop
inline constexpr char kBusName[] = "tazmel_mp3";
inline constexpr char kBusPath[] = "/local/tazmel/TazmelMP3";
