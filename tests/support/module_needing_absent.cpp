// SPDX-License-Identifier: Apache-2.0
// A window module that needs a library which is not there: it cannot be loaded, exactly as the
// real module cannot be without GTK.
extern "C" int ws_absent_library_value();
extern "C" int ws_viewer_open(int*, int*) { return ws_absent_library_value(); }
