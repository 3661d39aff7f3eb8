// freshen-test-dialog-answer --look offer|upgrade --language ID --shot PNG
//   [--offered VERSION] [--title TITLE --major N] [--wait-for FILE] -- CLIENT [ARGUMENTS...]
// Starts the client on this process's desktop and answers its dialog as a person does: once the
// client's window shows the look (the Install button enabled on the update offer, the "install now"
// choice on the upgrade offer; an interactive run shows its window from the start, so the "is visible"
// event of a hidden run does not come), it takes the dialog as the screen shows it, saves
// that as PNG, checks the saved picture (the window's size, more than one colour, the white header strip
// along the client area's top edge), the dialog's texts against the catalogue for the language and that
// the dialog's font draws every one of their characters, then clicks: Install on the update offer;
// "install now" and Continue on the upgrade offer. It then waits for the client (and for FILE, which
// the program the answer starts writes) and ends with the client's exit code, or with 70 when a check
// failed.
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "info/client_version.h"
#include "rendered_glyphs.h"
#include "text/command_line_text.h"
#include "text/convert.h"
#include "text/format.h"
#include "text/text_catalogue.h"
#include "win32/unique_handle.h"
#include "win32/wide_string.h"
#include "window_shot.h"

namespace {

using freshen::GetText;
using freshen::TextId;
using freshen::platform::FromWide;
using freshen::platform::UniqueHandle;
using freshen::platform::Wide;
using freshen::test::Picture;

constexpr int kCheckFailed = 70;
constexpr int kHeaderStripId = 103;
constexpr int kDefaultBannerWidth = 129;
constexpr DWORD kShowLimitMs = 90000;
constexpr DWORD kEndLimitMs = 60000;
constexpr DWORD kFileLimitMs = 20000;

struct Options {
  std::wstring look;
  std::int32_t language = 1033;
  std::wstring shot;
  std::u16string offered;
  std::u16string title;
  int major = 0;
  std::wstring waitFor;
  std::vector<std::u16string> client;
};

std::vector<std::string> gFailures;

void Fail(const std::string& what) {
  std::printf("FAIL: %s\n", what.c_str());
  gFailures.push_back(what);
}

std::string Utf8(std::u16string_view text) { return freshen::ToUtf8(text); }

bool ParseOptions(const std::vector<std::wstring>& args, Options& options) {
  size_t i = 0;
  for (; i < args.size() && args[i] != L"--"; i += 2) {
    if (i + 1 >= args.size()) return false;
    const std::wstring& value = args[i + 1];
    if (args[i] == L"--look") options.look = value;
    else if (args[i] == L"--language") options.language = static_cast<std::int32_t>(std::wcstol(value.c_str(), nullptr, 10));
    else if (args[i] == L"--shot") options.shot = value;
    else if (args[i] == L"--offered") options.offered = FromWide(value);
    else if (args[i] == L"--title") options.title = FromWide(value);
    else if (args[i] == L"--major") options.major = static_cast<int>(std::wcstol(value.c_str(), nullptr, 10));
    else if (args[i] == L"--wait-for") options.waitFor = value;
    else return false;
  }
  for (++i; i < args.size(); ++i) options.client.push_back(FromWide(args[i]));
  return (options.look == L"offer" || options.look == L"upgrade") && !options.shot.empty() &&
         !options.client.empty();
}

// The process's shown top-level windows with a caption: its dialog, and the message boxes it shows.
std::vector<HWND> ShownWindows(DWORD process) {
  struct Search {
    DWORD process;
    std::vector<HWND> found;
  } search{process, {}};
  EnumWindows(
      [](HWND window, LPARAM context) -> BOOL {
        auto* s = reinterpret_cast<Search*>(context);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == s->process && IsWindowVisible(window) &&
            (GetWindowLongW(window, GWL_STYLE) & WS_CAPTION) == WS_CAPTION)
          s->found.push_back(window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::u16string TextOf(HWND window) {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return FromWide(text);
}

// The debug mode's message boxes (caption "Debug") are read out and confirmed with OK, as they come.
void ConfirmDebugBoxes(DWORD process) {
  for (HWND box : ShownWindows(process)) {
    if (TextOf(box) != u"Debug") continue;
    std::u16string text;
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
      wchar_t kind[16] = {};
      GetClassNameW(child, kind, 16);
      if (std::wstring(kind) == L"Static") text += TextOf(child);
    }
    std::printf("message box: %s\n", Utf8(text).c_str());
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    Sleep(200);
  }
}

// The dialog font as its template names it, normal or bold: 8 pt "MS Shell Dlg" at the screen's resolution.
HFONT DialogFont(bool bold) {
  HDC screen = GetDC(nullptr);
  const int height = -MulDiv(8, GetDeviceCaps(screen, LOGPIXELSY), 72);
  ReleaseDC(nullptr, screen);
  return CreateFontW(height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                     L"MS Shell Dlg");
}

struct ExpectedControl {
  int id;
  std::u16string text;
  bool enabled;
  bool bold;
};

// What the look shows: each control's text from the catalogue, and whether it takes a click.
std::vector<ExpectedControl> ExpectedControls(const Options& options) {
  const auto text = [&](TextId id) { return GetText(options.language, id); };
  if (options.look == L"offer") {
    return {{1004, text(freshen::TXT_UPDATE_AVAILABLE), true, false},
            {1010, text(freshen::TXT_AVAILABLE_VERSION_LABEL), true, false},
            {1013, options.offered, true, true},
            {1015, text(freshen::TXT_SHOW_CHANGES), true, false},
            {128, text(freshen::TXT_INSTALL), true, false},
            {129, text(freshen::TXT_NOT_NOW), true, false}};
  }
  return {{1004, text(freshen::TXT_UPGRADE_AVAILABLE), true, false},
          {1010, text(freshen::TXT_AVAILABLE_VERSION_LABEL), true, false},
          {1026, text(freshen::TXT_UPGRADE_MORE_INFO), true, false},
          {1013, freshen::Format(text(freshen::TXT_PRODUCT_MAJOR_VERSION), options.title, options.major), true, true},
          {1024, text(freshen::TXT_INSTALL_AND_REPLACE), true, false},
          {1023, text(freshen::TXT_REMIND_LATER), true, false},
          {1022, text(freshen::TXT_DONT_SHOW_NOTICE_AGAIN), true, false},
          {130, text(freshen::TXT_CONTINUE), false, false}};
}

void CheckTexts(HWND dialog, const Options& options) {
  const std::u16string title =
      GetText(options.language, freshen::TXT_FRESHEN_NAME) + u" " + std::u16string(freshen::ClientVersion);
  if (TextOf(dialog) != title) Fail("the caption reads \"" + Utf8(TextOf(dialog)) + "\", not \"" + Utf8(title) + "\"");
  HFONT normal = DialogFont(false);
  HFONT bold = DialogFont(true);
  std::u16string shown = title;
  for (const ExpectedControl& expected : ExpectedControls(options)) {
    HWND control = GetDlgItem(dialog, expected.id);
    const std::string name = "control " + std::to_string(expected.id);
    if (!control || !IsWindowVisible(control)) {
      Fail(name + " is not shown");
      continue;
    }
    const std::u16string text = TextOf(control);
    if (text != expected.text) Fail(name + " reads \"" + Utf8(text) + "\", not \"" + Utf8(expected.text) + "\"");
    if ((IsWindowEnabled(control) != FALSE) != expected.enabled)
      Fail(name + (expected.enabled ? " does not take a click" : " takes a click before a choice"));
    HFONT font = expected.bold ? bold : normal;
    const std::u16string undrawn = freshen::test::UndrawnCharacters(font, text);
    if (!undrawn.empty())
      Fail(name + ": the dialog font (" + Utf8(freshen::test::ChosenFace(font)) + ") draws no glyph for \"" +
           Utf8(undrawn) + "\"");
    shown += text;
  }
  // The caption is drawn in the system's caption font.
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  HFONT caption = SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)
                      ? CreateFontIndirectW(&metrics.lfCaptionFont)
                      : nullptr;
  const std::u16string undrawnTitle = caption ? freshen::test::UndrawnCharacters(caption, title) : title;
  if (!undrawnTitle.empty())
    Fail("the caption font (" + (caption ? Utf8(freshen::test::ChosenFace(caption)) : std::string("none")) +
         ") draws no glyph for \"" + Utf8(undrawnTitle) + "\"");
  if (caption) DeleteObject(caption);
  DeleteObject(normal);
  DeleteObject(bold);
  std::printf("texts: %s\n", Utf8(shown).c_str());
}

// The saved picture, read back: the window's size, a real picture, and the header strip's white band
// along the client area's top edge, left of the banner, above the title line.
void CheckPicture(HWND dialog, const Options& options) {
  Picture captured;
  if (!freshen::test::CaptureWindow(dialog, captured)) return Fail("the dialog could not be captured");
  std::string failure;
  if (!freshen::test::SavePng(captured, options.shot, failure)) return Fail("saving the screenshot: " + failure);
  Picture shot;
  if (!freshen::test::LoadPng(options.shot, shot, failure)) return Fail("reading the screenshot back: " + failure);
  RECT window{};
  GetWindowRect(dialog, &window);
  if (shot.width != window.right - window.left || shot.height != window.bottom - window.top)
    return Fail("the screenshot is " + std::to_string(shot.width) + "x" + std::to_string(shot.height) +
                ", the window " + std::to_string(window.right - window.left) + "x" +
                std::to_string(window.bottom - window.top));
  std::vector<std::uint32_t> colours(shot.pixels);
  std::sort(colours.begin(), colours.end());
  const auto distinct = std::unique(colours.begin(), colours.end()) - colours.begin();
  if (distinct < 16) return Fail("the screenshot holds " + std::to_string(distinct) + " colours only");

  RECT client{};
  GetClientRect(dialog, &client);
  POINT origin{0, 0};
  ClientToScreen(dialog, &origin);
  const int left = origin.x - window.left;
  const int top = origin.y - window.top;
  HWND strip = GetDlgItem(dialog, kHeaderStripId);
  RECT stripBox{};
  if (!strip || !GetWindowRect(strip, &stripBox)) return Fail("the dialog has no header strip");
  if (stripBox.left != origin.x || stripBox.top != origin.y || stripBox.right - stripBox.left != client.right)
    return Fail("the header strip is not along the client area's top edge");
  const int bandRight = left + client.right - kDefaultBannerWidth - 1;
  for (int y = top; y < top + 12; ++y) {
    for (int x = left; x < bandRight; ++x) {
      if (shot.At(x, y) != 0xFFFFFFu) {
        char where[96];
        std::snprintf(where, sizeof where, "the header band is not white at %d,%d (0x%06X)", x - left, y - top,
                      static_cast<unsigned>(shot.At(x, y)));
        return Fail(where);
      }
    }
  }
  // Its bottom edge: an etched line across the full width, shadow above highlight.
  const int stripHeight = stripBox.bottom - stripBox.top;
  const auto screenColour = [](int index) {
    const COLORREF c = GetSysColor(index);
    return static_cast<std::uint32_t>(GetRValue(c)) << 16 | static_cast<std::uint32_t>(GetGValue(c)) << 8 | GetBValue(c);
  };
  const int width = static_cast<int>(client.right);
  for (const int x : {left + 2, left + width / 2, left + width - 3}) {
    if (shot.At(x, top + stripHeight - 2) != screenColour(COLOR_BTNSHADOW) ||
        shot.At(x, top + stripHeight - 1) != screenColour(COLOR_BTNHIGHLIGHT))
      return Fail("the header strip's bottom edge is not etched at x " + std::to_string(x - left));
  }
  const int below = top + stripHeight + 4;
  if (shot.At(left + 4, below) == 0xFFFFFFu) Fail("the dialog below the header strip is white as well");
  std::printf("screenshot: %dx%d, %ld colours, header strip %d high\n", shot.width, shot.height,
              static_cast<long>(distinct), stripHeight);
}

// Posted: what the click starts may wait for an answer of its own (a message box).
void Click(HWND dialog, int id) { PostMessageW(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

void Answer(HWND dialog, const Options& options) {
  if (options.look == L"offer") {
    Click(dialog, 128);
    return;
  }
  Click(dialog, 1024);
  HWND next = GetDlgItem(dialog, 130);
  for (int i = 0; i < 100 && !IsWindowEnabled(next); ++i) Sleep(50);
  if (!IsWindowEnabled(next)) return Fail("choosing \"install now\" did not enable Continue");
  Click(dialog, 130);
}

// The window once it shows the look: the control the answer starts with is shown and takes a click.
bool ShowsTheLook(HWND dialog, const Options& options) {
  HWND first = GetDlgItem(dialog, options.look == L"offer" ? 128 : 1024);
  return first && IsWindowVisible(first) && IsWindowEnabled(first);
}

}  // namespace

int main() {
  int count = 0;
  LPWSTR* raw = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!raw) return 2;
  const std::vector<std::wstring> args(raw + 1, raw + count);
  LocalFree(raw);
  Options options;
  if (!ParseOptions(args, options)) {
    std::fprintf(stderr, "usage: freshen-test-dialog-answer --look offer|upgrade --language ID --shot PNG "
                         "[--offered VERSION] [--title TITLE --major N] [--wait-for FILE] -- CLIENT [ARGUMENTS...]\n");
    return 2;
  }
  std::setvbuf(stdout, nullptr, _IONBF, 0);

  std::wstring commandLine = Wide(freshen::JoinCommandLine(options.client));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &started)) {
    std::printf("FAIL: the client did not start, error %lu\n", GetLastError());
    return kCheckFailed;
  }
  const UniqueHandle process(started.hProcess);
  CloseHandle(started.hThread);

  HWND dialog = nullptr;
  const ULONGLONG showDeadline = GetTickCount64() + kShowLimitMs;
  while (!dialog) {
    if (WaitForSingleObject(process.Get(), 50) == WAIT_OBJECT_0) {
      DWORD code = 0;
      GetExitCodeProcess(process.Get(), &code);
      std::printf("FAIL: the client ended with %ld before it showed its dialog\n", static_cast<long>(code));
      return kCheckFailed;
    }
    if (GetTickCount64() > showDeadline) {
      std::printf("FAIL: the client showed no such dialog within %lu s\n", kShowLimitMs / 1000);
      TerminateProcess(process.Get(), 1);
      return kCheckFailed;
    }
    ConfirmDebugBoxes(started.dwProcessId);
    for (HWND window : ShownWindows(started.dwProcessId))
      if (ShowsTheLook(window, options)) dialog = window;
  }
  // Shown: the client's queue has done its work when it answers, and the display has drawn it soon after.
  DWORD_PTR ignored = 0;
  SendMessageTimeoutW(dialog, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 10000, &ignored);
  Sleep(500);
  SendMessageTimeoutW(dialog, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 10000, &ignored);

  CheckTexts(dialog, options);
  CheckPicture(dialog, options);
  if (gFailures.empty()) Answer(dialog, options);
  if (!gFailures.empty()) {
    TerminateProcess(process.Get(), 1);
    return kCheckFailed;
  }

  const ULONGLONG endDeadline = GetTickCount64() + kEndLimitMs;
  while (WaitForSingleObject(process.Get(), 50) != WAIT_OBJECT_0 && GetTickCount64() < endDeadline)
    ConfirmDebugBoxes(started.dwProcessId);
  if (WaitForSingleObject(process.Get(), 0) != WAIT_OBJECT_0) {
    std::printf("FAIL: the client did not end within %lu s of the answer\n", kEndLimitMs / 1000);
    TerminateProcess(process.Get(), 1);
    return kCheckFailed;
  }
  DWORD code = 0;
  GetExitCodeProcess(process.Get(), &code);
  // The program that the answer started runs in this desktop's job: it is given the time to leave its trace.
  if (!options.waitFor.empty()) {
    const ULONGLONG fileDeadline = GetTickCount64() + kFileLimitMs;
    while (GetFileAttributesW(options.waitFor.c_str()) == INVALID_FILE_ATTRIBUTES && GetTickCount64() < fileDeadline)
      Sleep(50);
  }
  std::printf("client exit code: %ld\n", static_cast<long>(code));
  return static_cast<int>(code);
}
