// What the Win32 window tests share: the backend on a desktop of the tests' own, a way to let the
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

// The tests' windows live on a desktop of this process's own: under Wine its desktop process starts
// with this process's display, whatever display the prefix's first desktop had. One per process, since
// a test running beside it could otherwise find the desktop made but its desktop process not ready.
// Wine brings that process up in the background, the first one in a fresh prefix slowly: the test
// waits for the desktop to take windows.
inline bool UseOwnDesktop() {
  static const bool moved = [] {
    const std::wstring name = L"FreshenWindowTests" + std::to_wstring(GetCurrentProcessId());
    // Under Wine a desktop with a size is a virtual desktop: one window on the display, the captions
    // drawn by Wine, no window manager to wait for.
    const wchar_t size[] = L"1024x768";
    RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Wine\\Explorer\\Desktops", name.c_str(), REG_SZ, size,
                    sizeof size);
    HDESK desktop = CreateDesktopW(name.c_str(), nullptr, nullptr, 0, GENERIC_ALL, nullptr);
    if (!desktop || !SetThreadDesktop(desktop)) return false;
    for (int wait = 0; wait < 600; ++wait) {
      if (HWND probe = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr)) {
        DestroyWindow(probe);
        return true;
      }
      Sleep(100);
    }
    return false;
  }();
  return moved;
}

// The backend as the process's one; null (and a failed test) without a display.
inline Win32Backend* InstallWin32Backend() {
  EXPECT_TRUE(UseOwnDesktop());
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


class Win32BackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mBackend = InstallWin32Backend();
    ASSERT_NE(mBackend, nullptr);
  }
  void TearDown() override {
    mRun.End();
    SetWindowBackend(nullptr);
  }
  void Start() {
    mRun.Start(mDialog);
    ASSERT_TRUE(mBackend->WaitUntilRunning());
    ASSERT_TRUE(mBackend->RunOnUi(Settle));
  }

  Win32Backend* mBackend = nullptr;
  contract::ProbeDialog mDialog;
  ModalRun mRun;
};

}  // namespace freshen::test
