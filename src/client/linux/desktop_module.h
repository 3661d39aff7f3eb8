// The GTK window backend as a module of its own (libfreshen-gtk.so), which the client loads only when
// a run may show its window: runs without one never load the toolkit. The module takes the framework,
// the log and the text functions from the client executable, which exports them.
#pragma once

namespace freshen {
class WindowBackend;
}

// The module's one entry point: opens the display (once per process) and makes a GTK backend, which
// the caller owns; null when no display can be opened. Call before any window exists.
extern "C" freshen::WindowBackend* freshen_create_desktop_backend();

namespace freshen {
inline constexpr char kDesktopModuleEntry[] = "freshen_create_desktop_backend";
}
