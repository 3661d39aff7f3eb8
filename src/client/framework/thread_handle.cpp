/*
 * Runs a body on a detached thread that shares an atomic flag with its handle, so neither depends
 * on the other's lifetime.
 */
#include "framework/thread_handle.h"

#include <system_error>
#include <thread>

namespace freshen {

ThreadHandle StartDetachedThread(std::function<void()> body, std::function<void()> whenEnded) {
  ThreadHandle handle;
  auto ended = std::make_shared<std::atomic<bool>>(false);
  try {
    std::thread([body = std::move(body), whenEnded = std::move(whenEnded), ended] {
      body();
      // Set first, so whenEnded already sees HasEnded as true.
      ended->store(true);
      if (whenEnded) whenEnded();
    }).detach();
  } catch (const std::system_error&) {
    return handle;
  }
  handle.mEnded = std::move(ended);
  return handle;
}

}  // namespace freshen
