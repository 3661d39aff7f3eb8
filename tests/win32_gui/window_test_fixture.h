// What the Win32 window tests share: the backend, a way to let the
// windows handle what is pending, and a fixture that runs the contract's probe dialog.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "framework/framework.h"
#include "support/modal_run.h"
#include "support/window_backend_contract.h"
#include "win32/window_backend.h"

namespace freshen::test {

// The backend as the process's one; null (and a failed test) without a display.
inline Win32Backend* InstallWin32Backend() {
  std::unique_ptr<WindowBackend> backend = CreateDesktopBackend();
  auto* win32 = dynamic_cast<Win32Backend*>(backend.get());
  EXPECT_NE(win32, nullptr) << "no display: the window tests need CTest's Xvfb fixture";
  SetWindowBackend(std::move(backend));
  return win32;
}

// Lets the windows handle everything pending (UI thread).
inline void Settle() {
  for (int round = 0; round < 5; ++round) {
    MSG msg{};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    Sleep(5);
  }
}

inline std::wstring WindowText(HWND window) {
  wchar_t text[256] = {};
  GetWindowTextW(window, text, 256);
  return text;
}

using Win32BackendTest =
    RunningDialogTest<Win32Backend, contract::ProbeDialog, &InstallWin32Backend, &Settle>;

}  // namespace freshen::test
