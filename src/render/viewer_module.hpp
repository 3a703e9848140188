#pragma once
// The window's side of the viewer, built as a module of its own and loaded only when a window
// is to be shown, so that a run without one never loads GTK.
#include <cstddef>

extern "C" {

// Opens the display; on success 1 and the room a window may take, else 0. Once per process.
int ws_viewer_open(int* usable_width, int* usable_height);
// Shows RGB rows in a window titled `title` until the user closes it or presses Esc or q.
// 0 when shown, else 1 and a message in `error`.
int ws_viewer_show(const char* title, const unsigned char* rgb, int width, int height, int stride,
                   char* error, std::size_t error_size);
}
