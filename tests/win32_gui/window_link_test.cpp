// A subclassed static as the dialog's links use it: pointer, buttons, focus and keys reach its events;
// its colour, underline, tool tip and hand cursor as the real control shows them.
#include "win32_gui/window_test_fixture.h"  // <windows.h> first

#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace freshen::test {
namespace {

class LinkEvents : public ControlEvents {
 public:
  void OnMouseMove(bool inside) override { seen.push_back(inside ? "enter" : "leave"); }
  void OnLButtonDown() override { seen.push_back("down"); }
  void OnLButtonUp() override { seen.push_back("up"); }
  bool OnKeyDown(std::uintptr_t key) override {
    seen.push_back("key " + std::to_string(key));
    return key == kVkSpace;
  }
  void OnSetFocus() override { seen.push_back("focus"); }
  void OnKillFocus() override { seen.push_back("blur"); }
  std::vector<std::string> seen;
};

using Win32LinkTest = Win32BackendTest;

TEST_F(Win32LinkTest, InputReachesTheSubclassedControlsEvents) {
  using namespace contract;
  Start();
  LinkEvents events;
  ASSERT_TRUE(mBackend->RunOnUi([&] {
    SetFocus(mBackend->Control(kCheck));  // the dialog gave its first control the focus
    mBackend->Subclass(kLabel, &events);
    HWND link = mBackend->Control(kLabel);
    SendMessageW(link, WM_MOUSEMOVE, 0, MAKELPARAM(2, 2));
    SendMessageW(link, WM_MOUSEMOVE, 0, MAKELPARAM(3, 2));  // still inside: told once
    SendMessageW(link, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    SendMessageW(link, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
    SendMessageW(link, WM_MOUSELEAVE, 0, 0);
    SetFocus(link);
    SetFocus(mBackend->Control(kCheck));
  }));
  EXPECT_EQ(events.seen, (std::vector<std::string>{"enter", "down", "up", "leave", "focus", "blur"}));

  // Keys of the focused link reach it before the dialog: space is its own, Escape is not.
  events.seen.clear();
  ASSERT_TRUE(mBackend->RunOnUi([&] { SetFocus(mBackend->Control(kLabel)); }));
  EXPECT_TRUE(mBackend->PressKey(kVkSpace));
  EXPECT_EQ(events.seen, (std::vector<std::string>{"focus", "key 32"}));
  EXPECT_EQ(mDialog.commands.load(), 0);
  EXPECT_TRUE(mBackend->PressKey(kVkEscape));
  EXPECT_EQ(mRun.EndCode(), kIdCancel);
}

TEST_F(Win32LinkTest, ColourUnderlineToolTipAndHandCursorShowOnTheControl) {
  using namespace contract;
  Start();
  LinkEvents events;
  mBackend->Subclass(kLabel, &events);
  mBackend->SetTextColour(kLabel, Rgb(0, 0, 255));
  mBackend->SetUnderline(kLabel, true);
  mBackend->SetToolTip(kLabel, u"https://example.test/");
  EXPECT_TRUE(mBackend->SetHandCursor(kLabel));
  ASSERT_TRUE(mBackend->RunOnUi([this] {
    HWND link = mBackend->Control(kLabel);
    // The colour the dialog gives the static when it paints.
    HDC dc = GetDC(link);
    SendMessageW(mBackend->Window(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(link));
    EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 255));
    ReleaseDC(link, dc);
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(link, WM_GETFONT, 0, 0)), sizeof font, &font);
    EXPECT_TRUE(font.lfUnderline);
    EXPECT_STREQ(font.lfFaceName, L"MS Shell Dlg");
    // One tool of the tool tip, the link, with its text.
    HWND tip = mBackend->ToolTipWindow();
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0), 1);
    wchar_t text[80] = {};
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = mBackend->Window();
    tool.uId = reinterpret_cast<UINT_PTR>(link);
    tool.lpszText = text;
    SendMessageW(tip, TTM_GETTEXTW, 80, reinterpret_cast<LPARAM>(&tool));
    EXPECT_STREQ(text, L"https://example.test/");
    // Over the link the pointer is the hand.
    EXPECT_TRUE(SendMessageW(link, WM_SETCURSOR, reinterpret_cast<WPARAM>(link), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)));
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_HAND));
  }));
  EXPECT_EQ(mBackend->TextColour(kLabel), Rgb(0, 0, 255));
}

}  // namespace
}  // namespace freshen::test
