// The window, over GTK: only this module links it.
#include "render/viewer_module.hpp"

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

void ignore_log(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

struct Unref {
    void operator()(void* object) const { g_object_unref(object); }
};

gboolean on_key(GtkWidget* window, GdkEventKey* event, gpointer) {
    if (event->keyval == GDK_KEY_Escape || event->keyval == GDK_KEY_q || event->keyval == GDK_KEY_Q) {
        gtk_widget_destroy(window);
        return TRUE;
    }
    return FALSE;
}

void on_destroy(GtkWidget*, gpointer loop) { g_main_loop_quit(static_cast<GMainLoop*>(loop)); }

// The work area of the monitor the window will open on, less room for the window frame.
GdkRectangle usable_area() {
    GdkRectangle area{0, 0, 1280, 1024};
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
    if (!monitor && display && gdk_display_get_n_monitors(display) > 0)
        monitor = gdk_display_get_monitor(display, 0);
    if (monitor) gdk_monitor_get_workarea(monitor, &area);
    constexpr int kFrame = 40;
    area.height = std::max(1, area.height - kFrame);
    area.width = std::max(1, area.width - kFrame / 2);
    return area;
}

}  // namespace

extern "C" int ws_viewer_open(int* usable_width, int* usable_height) {
    // GTK may be initialised once per process only; the answer is kept.
    static const bool ready = [] {
        // Warnings about accessibility buses, themes and the like say nothing to the user.
        setenv("NO_AT_BRIDGE", "1", 0);
        const auto quiet =
            GLogLevelFlags(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO | G_LOG_LEVEL_DEBUG);
        for (const char* domain : {"Gtk", "Gdk", "GLib", "GLib-GObject", "GLib-GIO", "GdkPixbuf", "Pango"})
            g_log_set_handler(domain, quiet, ignore_log, nullptr);
        // Numbers are read and written in the C locale, so GTK may not set the whole locale; the
        // character set alone it needs, or the window title cannot be handed on as text.
        gtk_disable_setlocale();
        std::setlocale(LC_CTYPE, "");
        return gtk_init_check(nullptr, nullptr) != FALSE;
    }();
    if (!ready) return 0;
    const GdkRectangle area = usable_area();
    *usable_width = area.width;
    *usable_height = area.height;
    return 1;
}

extern "C" int ws_viewer_show(const char* title, const unsigned char* rgb, int width, int height, int stride,
                              char* error, std::size_t error_size) {
    // The rows stay the caller's until the window is gone.
    std::unique_ptr<GdkPixbuf, Unref> picture(
        gdk_pixbuf_new_from_data(rgb, GDK_COLORSPACE_RGB, FALSE, 8, width, height, stride, nullptr, nullptr));
    if (!picture) {
        std::snprintf(error, error_size, "%s", "内存不足");
        return 1;
    }
    std::unique_ptr<GMainLoop, void (*)(GMainLoop*)> loop(g_main_loop_new(nullptr, FALSE), g_main_loop_unref);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), title);
    gtk_window_set_default_size(GTK_WINDOW(window), width, height);
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    gtk_container_add(GTK_CONTAINER(window), gtk_image_new_from_pixbuf(picture.get()));
    g_signal_connect(window, "key-press-event", G_CALLBACK(on_key), nullptr);
    g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), loop.get());
    gtk_widget_show_all(window);
    gtk_window_present(GTK_WINDOW(window));
    g_main_loop_run(loop.get());
    // Let the destruction reach the display before going on.
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    return 0;
}
