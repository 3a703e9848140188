// SPDX-License-Identifier: Apache-2.0
// A library that the window tests leave out of reach, as a system without GTK lacks libgtk-3.
extern "C" int ws_absent_library_value() { return 1; }
