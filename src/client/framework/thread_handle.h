// A thread that nobody joins, and a handle that tells whether it has ended. The handle outlives
// the thread; the thread outlives the handle.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

namespace freshen {

class ThreadHandle {
 public:
  ThreadHandle() = default;  // no thread
  bool IsThread() const { return mEnded != nullptr; }
  // True once the thread's body has returned (also for a handle without a thread).
  bool HasEnded() const { return !mEnded || mEnded->load(); }

 private:
  friend ThreadHandle StartDetachedThread(std::function<void()> body, std::function<void()> whenEnded);
  std::shared_ptr<std::atomic<bool>> mEnded;
};

// Starts the body on a new detached thread; a handle without a thread when none could be created.
// `whenEnded`, if given, runs last on that thread, once the handle tells that the body has returned.
ThreadHandle StartDetachedThread(std::function<void()> body, std::function<void()> whenEnded = {});

}  // namespace freshen
