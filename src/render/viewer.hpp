// SPDX-License-Identifier: Apache-2.0
#pragma once
// The blocking picture window.
#include <string>

namespace render::viewer {

// Shows a saved PNG scaled to fit the screen, keeping its aspect, and returns when the user
// closes the window or presses Esc or q. The wheel and + and - zoom about the pointer up to the
// picture's own pixels, dragging pans, 0 fits again. Without a display it prints one line saying the
// window is skipped and returns at once.
void show(const std::string& png_path, const std::string& title);

// True when a display can be opened (DISPLAY or WAYLAND_DISPLAY set and reachable).
bool display_available();

}  // namespace render::viewer
