// first-frame TIMEOUT_SECONDS PROGRAM [ARGUMENT ...]
// Starts the program on the display of $DISPLAY and prints the seconds from its start to the first
// frame of its first top-level window: the first drawing into a window of the root after that window
// was mapped (seen through the X Damage extension). Then ends the program. Prints "timeout" and exits
// with 1 when no frame came within the time. With FIRST_FRAME_TIMES set, it also writes the wall-clock
// times of the start and of the frame (nanoseconds since the epoch, "START FRAME") into that file, so
// that the program's log can be read against them.
#define _POSIX_C_SOURCE 200809L
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

enum { kMaxWindows = 64 };

// A window that cannot be watched (an input-only one) or that went away meanwhile is no error here.
static int IgnoreError(Display* display, XErrorEvent* error) {
  (void)display;
  (void)error;
  return 0;
}

static double Seconds(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

static long long WallNanoseconds(void) {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return (long long)now.tv_sec * 1000000000LL + now.tv_nsec;
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: first-frame TIMEOUT_SECONDS PROGRAM [ARGUMENT ...]\n");
    return 2;
  }
  const double timeout = atof(argv[1]);
  Display* display = XOpenDisplay(NULL);
  int damageEvent = 0, damageError = 0;
  if (!display || !XDamageQueryExtension(display, &damageEvent, &damageError)) {
    fprintf(stderr, "first-frame: no display with the Damage extension\n");
    return 2;
  }
  XSetErrorHandler(IgnoreError);
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);

  // Windows created under the root, whether each was mapped yet.
  Window windows[kMaxWindows];
  int mapped[kMaxWindows];
  int count = 0;

  const double start = Seconds();
  const long long wallStart = WallNanoseconds();
  const pid_t child = fork();
  if (child < 0) return 2;
  if (child == 0) {
    // The program's output is not ours: the caller reads ours until it ends.
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    execvp(argv[2], argv + 2);
    _exit(127);
  }

  double frame = -1;
  long long wallFrame = 0;
  while (frame < 0 && Seconds() - start < timeout) {
    if (!XPending(display)) {
      struct pollfd wait = {ConnectionNumber(display), POLLIN, 0};
      poll(&wait, 1, 50);
      continue;
    }
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == CreateNotify && !event.xcreatewindow.override_redirect && count < kMaxWindows) {
      windows[count] = event.xcreatewindow.window;
      mapped[count++] = 0;
      XDamageCreate(display, event.xcreatewindow.window, XDamageReportNonEmpty);
      XSync(display, False);
    } else if (event.type == MapNotify) {
      for (int i = 0; i < count; ++i)
        if (windows[i] == event.xmap.window) mapped[i] = 1;
    } else if (event.type == damageEvent + XDamageNotify) {
      const XDamageNotifyEvent* damage = (const XDamageNotifyEvent*)&event;
      for (int i = 0; i < count; ++i)
        if (windows[i] == damage->drawable && mapped[i]) {
          frame = Seconds() - start;
          wallFrame = WallNanoseconds();
        }
    }
  }

  kill(child, SIGTERM);
  waitpid(child, NULL, 0);
  XCloseDisplay(display);
  if (frame < 0) {
    printf("timeout\n");
    return 1;
  }
  const char* timesPath = getenv("FIRST_FRAME_TIMES");
  FILE* times = timesPath ? fopen(timesPath, "w") : NULL;
  if (times) {
    fprintf(times, "%lld %lld\n", wallStart, wallFrame);
    fclose(times);
  }
  printf("%.4f\n", frame);
  return 0;
}
