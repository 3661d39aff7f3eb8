// A modal dialog run on a thread of its own, as the client's main thread runs it, for tests that
// drive the window from theirs.
#pragma once

#include <chrono>
#include <future>
#include <optional>

#include "framework/framework.h"

namespace freshen::test {

class ModalRun {
 public:
  void Start(CDialog& dialog) {
    mDialog = &dialog;
    mRun = std::async(std::launch::async, [&dialog] { return static_cast<int>(dialog.DoModal()); });
  }

  // The code the run ended with; nothing when it is still running after 30 s.
  std::optional<int> EndCode() {
    if (mRun.wait_for(std::chrono::seconds(30)) != std::future_status::ready) return std::nullopt;
    return mRun.get();
  }

  // Ends a run still going (with -100, as a closed window would) and waits for it.
  void End() {
    if (mRun.valid() && mRun.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
      mDialog->EndDialog(-100);
      mRun.wait();
    }
  }

 private:
  CDialog* mDialog = nullptr;
  std::future<int> mRun;
};

}  // namespace freshen::test
