// Message boxes as the system's own (MessageBoxW), and opening an address with the shell.
#include "win32/window_backend.h"  // <windows.h> first

#include <shellapi.h>

#include <utility>

#include "platform/shell_result.h"
#include "test_hooks.h"
#include "text/ascii_case.h"
#include "text/convert.h"
#include "win32/browser_start.h"
#include "win32/wide_string.h"

namespace freshen {
namespace {

// The box being shown on this thread, found when it activates; a queued answer is posted to it.
struct OpeningBox {
  HWND* shown = nullptr;
  std::optional<int> answer;
  HHOOK hook = nullptr;
};
thread_local OpeningBox* tOpening = nullptr;

LRESULT CALLBACK WatchActivation(int code, WPARAM wParam, LPARAM lParam) {
  OpeningBox* opening = tOpening;
  if (code == HCBT_ACTIVATE && opening && !*opening->shown) {
    auto* box = reinterpret_cast<HWND>(wParam);
    wchar_t name[16] = {};
    if (GetClassNameW(box, name, 16) && std::wstring_view(name) == L"#32770") {
      *opening->shown = box;
      if (opening->answer) PostMessageW(box, WM_COMMAND, MAKEWPARAM(*opening->answer, BN_CLICKED), 0);
    }
  }
  return CallNextHookEx(opening ? opening->hook : nullptr, code, wParam, lParam);
}

}  // namespace

int Win32Backend::RunMessageBox(bool owned, std::u16string_view text, std::u16string_view caption,
                                unsigned type) {
  HWND outer = mMessageBox;
  mMessageBox = nullptr;
  OpeningBox opening{&mMessageBox, RecordMessageBox(owned, text, caption, type), nullptr};
  OpeningBox* outerOpening = std::exchange(tOpening, &opening);
  opening.hook = SetWindowsHookExW(WH_CBT, &WatchActivation, nullptr, GetCurrentThreadId());
  const int answer = MessageBoxW(owned ? mWindow : nullptr, platform::Wide(text).c_str(),
                                 platform::Wide(caption).c_str(), type | MB_SETFOREGROUND);
  if (opening.hook) UnhookWindowsHookEx(opening.hook);
  tOpening = outerOpening;
  mMessageBox = outer;
  switch (answer) {
    case IDYES:
    case IDNO:
    case IDOK:
      return answer;
    default:
      return DefaultAnswer(type);  // closed without an answer, or no box
  }
}

// The shell's handler of the address; a test build lets FRESHEN_TEST_URL_HANDLER name a program that
// takes the shell's place.
int Win32Backend::ShellOpen(std::u16string_view address) {
  if (const std::optional<std::string> handler = test_hooks::UrlHandler())
    return platform::StartUrlProgram(FromUtf8(*handler), address);
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(mWindow, L"open", platform::Wide(address).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  return static_cast<int>(std::min<INT_PTR>(result, platform::kShellOpened));
}

}  // namespace freshen
