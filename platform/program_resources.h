// What the program file carries besides its code: its windows' descriptions and one description
// of the product, which names it to the desktop (menu entry, icon, session bus, sound server).
#pragma once

#include <span>

namespace toolkit {
struct WindowTemplate;
}

struct ProgramResources {
  std::span<const toolkit::WindowTemplate* const> windows;
  const char* product_name = "";
  const char* version = "";
  const char* description = "";
  const char* comments = "";
  const char* desktop_id = "";  // the menu entry's and the icon theme's name
  const char* bus_name = "";    // the player's name on the session bus, after the MPRIS prefix
  const char* bus_path = "";    // where its objects (the tracks) live on the session bus
  const char* icon = "";        // resource path of the program's icon file
};

// The resources the program was started with; empty texts until then (a service tested alone,
// which then goes without a name on the session bus and the sound server).
const ProgramResources& CurrentResources();
// `resources` must last as long as the program: the program file's own, a static.
void UseResources(const ProgramResources& resources);
