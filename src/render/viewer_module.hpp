// SPDX-License-Identifier: Apache-2.0
#pragma once
// The window's side of the viewer, built as a module of its own and loaded only when a window
// is to be shown, so that a run without one never loads GTK.
#include <cstddef>

extern "C" {

// A picture as the window gets it: shrunk to fit at hand, any part of it decoded on request.
struct ws_viewer_picture {
    int width, height;              // the picture's own pixels
    const unsigned char* overview;  // RGB rows of the whole picture, shrunk to fit the screen
    int overview_width, overview_height, overview_stride;
    // Writes the part [x0, x1) x [y0, y1) of the picture (in its pixels) as width x height RGB
    // rows into `out`, width * 3 bytes a row; 0 when done, else 1 (stopped or failed). Called
    // from a thread of the window's own; stops early when keep_going(token) gives 0.
    int (*decode)(void* context, double x0, double y0, double x1, double y1, int width, int height,
                  unsigned char* out, int (*keep_going)(void*), void* token);
    void* context;
};

// Opens the display; on success 1 and the room a window may take, else 0. Once per process.
int ws_viewer_open(int* usable_width, int* usable_height);
// Shows the picture in a window titled `title`, fitted, until the user closes it or presses Esc
// or q; the wheel and + and - zoom about the pointer, dragging pans, 0 fits again. 0 when
// shown, else 1 and a message in `error`.
int ws_viewer_show(const char* title, const ws_viewer_picture* picture, char* error, std::size_t error_size);
}
