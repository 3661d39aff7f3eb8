// The Win32 backend on a real display (Wine on the Xvfb display that CTest starts for these tests): the
// backends' common behaviours, and what only the Win32 windows show: the dialog in the font's units,
// the windows' real state, message boxes as the system shows them.
#include "win32/window_backend.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <future>

#include "dialog/dialog_resources.h"
#include "dialog/dialog_template.h"
#include "framework/framework.h"
#include "support/modal_run.h"
#include "support/wait_for.h"
#include "support/window_backend_contract.h"
#include "win32_gui/window_test_fixture.h"

namespace freshen {
// The calls the shared contract tests make on a backend, as static functions because the suite
// takes a type and not an object. Install hands on the null that InstallWin32Backend returns,
// after a failed expectation, when there is no display.
struct Win32Harness {
  static WindowMirror* Install() { return test::InstallWin32Backend(); }
  static void Settle() { test::Settle(); }
};

namespace test {
// Makes the contract's tests once more with Win32Harness as their type. The macro finds the
// suite's registered names by unqualified lookup, hence the namespace block of its own around it.
INSTANTIATE_TYPED_TEST_SUITE_P(Win32, WindowBackendContract, Win32Harness);
}  // namespace test

namespace test {
namespace {

TEST_F(Win32BackendTest, TheWindowsAreTheTemplatesInTheDialogFontsUnits) {
  using namespace contract;
  Start();
  // The window checks run on the UI thread. An ASSERT inside the lambda leaves only the lambda,
  // not the test.
  ASSERT_TRUE(mBackend->RunOnUi([this] {
    HWND window = mBackend->Window();
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(WindowText(window), L"Contract");
    // The dialog manager's own units agree with the backend's.
    RECT units{5, 70, 55, 84};
    // The system's function rewrites the rectangle in place, from dialog units to pixels: across
    // in quarters of the font's base width, down in eighths of its base height. With base units of
    // 8 by 16, {5, 70, 55, 84} would become {10, 140, 110, 168}.
    ASSERT_TRUE(::MapDialogRect(window, &units));
    const CRect place = mBackend->MapDialogRect({5, 70, 55, 84});
    EXPECT_EQ((CRect{units.left, units.top, units.right, units.bottom}), place);
    RECT client{};
    ::GetClientRect(window, &client);
    // A client rectangle starts at 0,0, so its right and bottom are the size. The template's 200
    // by 100 units measure this area, without caption and border.
    EXPECT_EQ(client.right, mBackend->MapDialogRect({0, 0, 200, 100}).right);
    EXPECT_EQ(client.bottom, mBackend->MapDialogRect({0, 0, 200, 100}).bottom);
    // Each control at its place, of its class, in its state.
    HWND button = GetDlgItem(window, kButton);
    RECT rect{};
    GetWindowRect(button, &rect);
    // GetWindowRect answers in screen coordinates, while the template's places count from the
    // dialog's client area. The RECT is passed as two points, so the count is 2.
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&rect), 2);
    EXPECT_EQ((CRect{rect.left, rect.top, rect.right, rect.bottom}), place);
    EXPECT_FALSE(IsWindowEnabled(button));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(window, kHidden)));
    EXPECT_EQ(WindowText(GetDlgItem(window, kLabel)), L"initialised");
    wchar_t name[64] = {};
    GetClassNameW(GetDlgItem(window, kProgress), name, 64);
    EXPECT_STREQ(name, L"msctls_progress32");
    // A button's type is a number in the low bits, not a set of flags: BS_AUTOCHECKBOX is 3, which
    // shares bits with types 1 and 2. The style is therefore masked and compared whole.
    EXPECT_EQ(GetWindowLongW(GetDlgItem(window, kRadioA), GWL_STYLE) & BS_TYPEMASK, BS_AUTORADIOBUTTON);
    EXPECT_EQ(GetWindowLongW(GetDlgItem(window, kCheck), GWL_STYLE) & BS_TYPEMASK, BS_AUTOCHECKBOX);
  }));
}

TEST_F(Win32BackendTest, ChangesFromAnotherThreadReachTheWindows) {
  using namespace contract;
  Start();
  CWnd(kLabel).SetWndText(u"Sample \u00e9\u65e5");
  CWnd(kButton).EnableWindow(true);
  CWnd(kCheck).ShowWindow(kSwHide);
  CButton(kRadioB).SetCheck(1);
  // The range comes before the position: a progress control keeps its position inside its range,
  // by default 0 to 100, so 150 set first would end as 100.
  CProgressCtrl(kProgress).SetRange32(0, 200);
  CProgressCtrl(kProgress).SetPos(150);
  ASSERT_TRUE(mBackend->RunOnUi([this] {
    HWND window = mBackend->Window();
    EXPECT_EQ(WindowText(GetDlgItem(window, kLabel)), L"Sample \u00e9\u65e5");
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(window, kButton)));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(window, kCheck)));
    EXPECT_EQ(SendMessageW(GetDlgItem(window, kRadioB), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessageW(GetDlgItem(window, kProgress), PBM_GETPOS, 0, 0), 150);
    // FALSE asks for the upper limit; TRUE would return the lower one.
    EXPECT_EQ(SendMessageW(GetDlgItem(window, kProgress), PBM_GETRANGE, FALSE, 0), 200);
  }));
  EXPECT_EQ(mDialog.commands.load(), 0);  // set by the program: no clicks
}

TEST_F(Win32BackendTest, TheCloseButtonIsGreyedWhileCloseRequestsAreOff) {
  Start();
  mBackend->EnableCloseRequest(false);
  ASSERT_TRUE(mBackend->RunOnUi([this] {
    // FALSE returns the menu the window has now; TRUE would reset it to the system's default and
    // lose the greyed state under test.
    const UINT state = GetMenuState(GetSystemMenu(mBackend->Window(), FALSE), SC_CLOSE, MF_BYCOMMAND);
    EXPECT_TRUE(state & MF_GRAYED);
    // The window's own close message is refused too.
    SendMessageW(mBackend->Window(), WM_CLOSE, 0, 0);
  }));
  EXPECT_EQ(mDialog.closes.load(), 0);
  mBackend->EnableCloseRequest(true);
  ASSERT_TRUE(mBackend->RunOnUi([this] {
    EXPECT_FALSE(GetMenuState(GetSystemMenu(mBackend->Window(), FALSE), SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED);
  }));
}

TEST_F(Win32BackendTest, MessageBoxOfAnotherThreadIsTheSystemsBoxOverTheDialog) {
  Start();
  // The call blocks until the box is answered, so it needs a thread of its own. Without
  // launch::async it could be deferred to answer.get(), and the wait below would find no box.
  auto answer = std::async(std::launch::async, [this] {
    return ShowMessageBox(&mDialog, u"Worker starting ...", u"Debug", kMbYesNo | kMbIconQuestion);
  });
  HWND box = nullptr;
  // The box appears some time after the call starts, so the UI thread is asked repeatedly until it
  // reports a window.
  ASSERT_TRUE(test::WaitFor(
      [this, &box] { return mBackend->RunOnUi([this, &box] { box = mBackend->OpenMessageBox(); }) && box; }));
  ASSERT_TRUE(mBackend->RunOnUi([this, box] {
    EXPECT_EQ(WindowText(box), L"Debug");
    EXPECT_EQ(GetWindow(box, GW_OWNER), mBackend->Window());
    EXPECT_NE(GetDlgItem(box, IDYES), nullptr);
    EXPECT_NE(GetDlgItem(box, IDNO), nullptr);
    // The message a click on Yes sends. It is posted, so this lambda returns before the box
    // handles it.
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDYES, BN_CLICKED), 0);
  }));
  EXPECT_EQ(answer.get(), kIdYes);
}

TEST_F(Win32BackendTest, AShowOfTheSystemsOwnPassesTheMayShowRuleToo) {
  // Set before Start, so that the dialog's first show is already refused.
  mDialog.mayShow = false;
  Start();
  ASSERT_TRUE(mBackend->RunOnUi([this] {
    const int changes = mDialog.positionChanges;
    ShowWindow(mBackend->Window(), SW_SHOWNORMAL);  // as the taskbar or another program may
    // Staying hidden would not show by itself that the dialog was consulted; the count rising
    // during the call does.
    EXPECT_GT(mDialog.positionChanges.load(), changes);
    EXPECT_FALSE(IsWindowVisible(mBackend->Window()));
  }));
  EXPECT_FALSE(mDialog.IsWindowVisible());
  // The same system call now succeeds, so the refusal above came from the rule alone.
  mDialog.mayShow = true;
  ASSERT_TRUE(mBackend->RunOnUi([this] {
    ShowWindow(mBackend->Window(), SW_SHOWNORMAL);
    EXPECT_TRUE(IsWindowVisible(mBackend->Window()));
  }));
  EXPECT_TRUE(mDialog.IsWindowVisible());
}

// The client's own dialog: its id names resource 103, so the windows come from the executable.
TEST(Win32BackendResourceTest, TheDialogOfId103IsMadeFromTheResourceWithIcon128) {
  // Without the fixture, which runs the probe dialog, this test installs the backend and takes it
  // away itself.
  Win32Backend* backend = InstallWin32Backend();
  ASSERT_NE(backend, nullptr);
  CDialog dialog(FreshenDialogTemplate());
  ModalRun run;
  run.Start(dialog);
  ASSERT_TRUE(backend->WaitUntilRunning());
  CWnd(LBL_MESSAGE_TEXT).SetWndText(u"Checking for updates ...");
  backend->SetIcon(IDR_MAINFRAME);
  ASSERT_TRUE(backend->RunOnUi([backend] {
    HWND window = backend->Window();
    EXPECT_EQ(WindowText(window), L"Tessik Freshen");
    HWND message = GetDlgItem(window, LBL_MESSAGE_TEXT);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(WindowText(message), L"Checking for updates ...");
    EXPECT_TRUE(GetWindowLongW(message, GWL_EXSTYLE) & WS_EX_TRANSPARENT);
    wchar_t name[64] = {};
    GetClassNameW(GetDlgItem(window, PRG_PROGRESS), name, 64);
    EXPECT_STREQ(name, L"msctls_progress32");
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(window, CLOSE_BUTTON)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window, UPDATE_NOW_BUTTON)));
    // WM_GETICON returns the icon's handle, or 0 when the window has none of that size; both sizes
    // must be set.
    EXPECT_NE(SendMessageW(window, WM_GETICON, ICON_BIG, 0), 0);
    EXPECT_NE(SendMessageW(window, WM_GETICON, ICON_SMALL, 0), 0);
  }));
  dialog.EndDialog(5);
  EXPECT_EQ(run.EndCode(), 5);
  // Only after EndCode has returned the 5, as the fixture too ends its run before it removes the
  // backend.
  SetWindowBackend(nullptr);
}

}  // namespace
}  // namespace test
}  // namespace freshen
