// The ThreadSanitizer runtime does not see pthread_mutex_clocklock, which the library's timed mutexes
// use for waits on the steady clock (try_lock_for): it would take every such lock for unlocked and
// report its unlock. In the ThreadSanitizer test build this definition takes the place of the C
// library's and waits through pthread_mutex_timedlock, which the runtime sees, until the same moment.
#include <pthread.h>
#include <time.h>

#include <cerrno>

namespace {

constexpr long kNanosecondsPerSecond = 1000000000L;

// The moment `deadline` of `clock` on the realtime clock; false when a clock cannot be read.
bool OnRealtimeClock(clockid_t clock, const timespec& deadline, timespec& realtime) {
  timespec clockNow{}, realtimeNow{};
  if (clock_gettime(clock, &clockNow) != 0 || clock_gettime(CLOCK_REALTIME, &realtimeNow) != 0) return false;
  long long nanoseconds =
      (static_cast<long long>(deadline.tv_sec) - clockNow.tv_sec) * kNanosecondsPerSecond +
      (deadline.tv_nsec - clockNow.tv_nsec);
  if (nanoseconds < 0) nanoseconds = 0;
  nanoseconds += realtimeNow.tv_nsec;
  realtime.tv_sec = realtimeNow.tv_sec + static_cast<time_t>(nanoseconds / kNanosecondsPerSecond);
  realtime.tv_nsec = static_cast<long>(nanoseconds % kNanosecondsPerSecond);
  return true;
}

}  // namespace

extern "C" int pthread_mutex_clocklock(pthread_mutex_t* mutex, clockid_t clock, const timespec* deadline) {
  if (clock == CLOCK_REALTIME) return pthread_mutex_timedlock(mutex, deadline);
  timespec realtime{};
  if (!OnRealtimeClock(clock, *deadline, realtime)) return EINVAL;
  return pthread_mutex_timedlock(mutex, &realtime);
}
