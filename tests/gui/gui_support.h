// What the window tests share: a virtual X display for the test process (Xvfb, started before the
// first test and ended after the last), the GTK backend on it, and ways to look at and poke the real
// widgets on the UI thread.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework/framework.h"
#include "linux/gtk_backend.h"
#include "platform/window_backend.h"

namespace freshen::test {

class XvfbEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const std::string fd = std::to_string(pipeFds[1]);
    std::vector<std::string> args = {"Xvfb", "-displayfd",   fd,          "-screen",
                                     "0",    "1280x1024x24", "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int error = posix_spawnp(&mPid, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    ASSERT_EQ(error, 0) << "Xvfb cannot be started (package xvfb)";
    // Xvfb writes its display number once it accepts connections.
    std::string number;
    pollfd wait{pipeFds[0], POLLIN, 0};
    char c = 0;
    while (poll(&wait, 1, 30000) > 0 && read(pipeFds[0], &c, 1) == 1 && c != '\n') number += c;
    close(pipeFds[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb gave no display";
    setenv("DISPLAY", (":" + number).c_str(), 1);
    setenv("GDK_BACKEND", "x11", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("GSETTINGS_BACKEND", "memory", 1);
    setenv("GTK_THEME", "Adwaita", 1);
    unsetenv("WAYLAND_DISPLAY");
  }

  void TearDown() override {
    if (mPid <= 0) return;
    kill(mPid, SIGTERM);
    waitpid(mPid, nullptr, 0);
  }

 private:
  pid_t mPid = 0;
};

// The GTK backend as the process's backend; null (and a failed test) without a display.
inline GtkBackend* InstallGtkBackend() {
  std::unique_ptr<WindowBackend> backend = CreateDesktopBackend();
  auto* gtk = dynamic_cast<GtkBackend*>(backend.get());
  EXPECT_NE(gtk, nullptr) << "no display";
  SetWindowBackend(std::move(backend));
  return gtk;
}

// Lets the toolkit lay out and paint everything pending (UI thread).
inline void Settle() {
  for (int round = 0; round < 10; ++round) {
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    gdk_display_sync(gdk_display_get_default());
    g_usleep(5000);
  }
}

struct Rgb {
  int red = 0, green = 0, blue = 0;
  bool operator==(const Rgb&) const = default;
};

// A widget painted into memory at its allocated size (UI thread).
class Painting {
 public:
  explicit Painting(GtkWidget* widget)
      : mSurface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, gtk_widget_get_allocated_width(widget),
                                            gtk_widget_get_allocated_height(widget))) {
    cairo_t* cr = cairo_create(mSurface);
    cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);  // no widget paints this grey
    cairo_paint(cr);
    gtk_widget_draw(widget, cr);
    cairo_destroy(cr);
    cairo_surface_flush(mSurface);
  }
  ~Painting() { cairo_surface_destroy(mSurface); }
  Painting(const Painting&) = delete;
  Painting& operator=(const Painting&) = delete;

  int Width() const { return cairo_image_surface_get_width(mSurface); }
  int Height() const { return cairo_image_surface_get_height(mSurface); }
  Rgb At(int x, int y) const {
    const unsigned char* row =
        cairo_image_surface_get_data(mSurface) + y * cairo_image_surface_get_stride(mSurface);
    const auto pixel = *reinterpret_cast<const std::uint32_t*>(row + 4 * x);
    return {static_cast<int>(pixel >> 16 & 0xff), static_cast<int>(pixel >> 8 & 0xff),
            static_cast<int>(pixel & 0xff)};
  }
  int Count(const Rgb& colour) const {
    int count = 0;
    for (int y = 0; y < Height(); ++y)
      for (int x = 0; x < Width(); ++x) count += At(x, y) == colour;
    return count;
  }

 private:
  cairo_surface_t* mSurface;
};

// The folder for the screenshots: "screenshots" in the build folder, beside the tests' folder.
inline std::filesystem::path ScreenshotFolder() {
  const std::filesystem::path folder =
      std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "screenshots";
  std::filesystem::create_directories(folder);
  return folder;
}

// The window as the screen shows it, caption included, saved as a PNG (UI thread).
inline bool SaveScreenshot(GtkWidget* window, const std::string& name) {
  Settle();
  GdkWindow* gdkWindow = gtk_widget_get_window(window);
  if (!gdkWindow) return false;
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdkWindow, 0, 0, gdk_window_get_width(gdkWindow),
                                               gdk_window_get_height(gdkWindow));
  if (!shot) return false;
  const std::string path = (ScreenshotFolder() / (name + ".png")).string();
  const bool saved = gdk_pixbuf_save(shot, path.c_str(), "png", nullptr, nullptr) != FALSE;
  g_object_unref(shot);
  return saved;
}

// Input as the display delivers it (UI thread).
inline void SendKey(GtkWidget* window, guint keyval) {
  for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
    event->key.send_event = TRUE;
    event->key.time = GDK_CURRENT_TIME;
    event->key.keyval = keyval;
    gdk_event_set_device(event,
                         gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
}

inline void SendClick(GtkWidget* widget) {
  for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
    event->button.send_event = TRUE;
    event->button.time = GDK_CURRENT_TIME;
    event->button.button = GDK_BUTTON_PRIMARY;
    event->button.x = 2;
    event->button.y = 2;
    gdk_event_set_device(event,
                         gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
}

}  // namespace freshen::test
