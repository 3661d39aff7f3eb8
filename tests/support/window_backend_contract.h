// What every window backend owes the framework, written once and run over each backend: the dialog
// made from its template, showing through the dialog's may-show rule, texts, enable state, clicks,
// timers, end codes, message boxes and posted work. A backend's tests run it with a harness:
//   struct MyHarness {
//     static WindowMirror* Install();  // makes the backend the process's one
//     static void Settle();            // on the UI thread: lets pending window work land
//   };
//   INSTANTIATE_TYPED_TEST_SUITE_P(My, WindowBackendContract, MyHarness);
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <thread>
#include <vector>

#include "framework/framework.h"
#include "framework/window_mirror.h"
#include "support/modal_run.h"
#include "support/wait_for.h"

namespace freshen::test {

namespace contract {

constexpr int kLabel = 10;
constexpr int kButton = 11;
constexpr int kCheck = 12;
constexpr int kRadioA = 13;
constexpr int kRadioB = 14;
constexpr int kProgress = 15;
constexpr int kHidden = 16;
constexpr std::uintptr_t kSlowTimer = 7;
constexpr std::uintptr_t kFastTimer = 9;

// No control takes the keyboard's focus, so Return reaches the dialog itself.
inline DialogTemplate ContractTemplate() {
  DialogTemplate dialog;
  dialog.caption = u"Contract";
  dialog.cx = 200;
  dialog.cy = 100;
  dialog.controls = {
      {kLabel, ControlKind::Static, u"label", 5, 5, 150, 20, kStyleVisible},
      {kButton, ControlKind::PushButton, u"&Go", 5, 70, 50, 14, kStyleVisible | kStyleDisabled},
      {kCheck, ControlKind::CheckBox, u"Check", 60, 70, 50, 12, kStyleVisible},
      {kRadioA, ControlKind::RadioButton, u"A", 5, 50, 40, 12, kStyleVisible},
      {kRadioB, ControlKind::RadioButton, u"B", 50, 50, 40, 12, kStyleVisible},
      {kProgress, ControlKind::ProgressBar, u"", 5, 30, 150, 10, kStyleVisible},
      {kHidden, ControlKind::PushButton, u"Hidden", 120, 70, 50, 14, 0},
  };
  return dialog;
}

// Records what the backend tells it; may keep its window hidden and swallow Escape.
class ProbeDialog : public CDialog {
 public:
  ProbeDialog() : CDialog(ContractTemplate()) {}
  std::atomic<bool> mayShow{true};
  std::atomic<bool> swallowEscape{false};
  std::atomic<int> commands{0};
  std::atomic<int> lastCommand{0};
  std::atomic<int> slowTicks{0};
  std::atomic<int> fastTicks{0};
  std::atomic<int> closes{0};
  std::atomic<int> positionChanges{0};
  std::thread::id uiThread;  // set before the run is told to any other thread

 protected:
  bool OnInitDialog() override {
    uiThread = std::this_thread::get_id();
    CWnd(kLabel).SetWndText(u"initialised");
    return CDialog::OnInitDialog();
  }
  void OnTimer(std::uintptr_t id) override { ++(id == kSlowTimer ? slowTicks : fastTicks); }
  void OnClose() override {
    ++closes;
    CDialog::OnClose();
  }
  void OnCommand(int id) override {
    ++commands;
    lastCommand = id;
    CDialog::OnCommand(id);
  }
  void OnWindowPosChanging(WindowPos& pos) override {
    ++positionChanges;
    if (!mayShow) pos.flags &= ~kSwpShowWindow;
  }
  bool PreTranslateMessage(const Msg& msg) override { return swallowEscape && msg.wParam == kVkEscape; }
};

}  // namespace contract

// A backend made the process's one for each test, and a dialog it runs on a thread of its own.
template <typename Backend, typename Dialog, Backend* (*Install)(), void (*Settle)()>
class RunningDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mBackend = Install();
    ASSERT_NE(mBackend, nullptr);
  }

  void TearDown() override {
    mRun.End();
    SetWindowBackend(nullptr);
  }

  // Runs the dialog on a thread of its own, until its initialisation and first showing have landed.
  void Start() {
    mRun.Start(mDialog);
    ASSERT_TRUE(mBackend->WaitUntilRunning());
    ASSERT_TRUE(Sync());
  }

  // Everything handed to the UI thread so far has run.
  bool Sync() { return mBackend->RunOnUi(Settle); }

  std::optional<int> EndCode() { return mRun.EndCode(); }

  Backend* mBackend = nullptr;
  Dialog mDialog;
  test::ModalRun mRun;
};

template <typename Harness>
class WindowBackendContract
    : public RunningDialogTest<WindowMirror, contract::ProbeDialog, &Harness::Install, &Harness::Settle> {};

TYPED_TEST_SUITE_P(WindowBackendContract);

TYPED_TEST_P(WindowBackendContract, CreatesTheDialogFromItsTemplate) {
  using namespace contract;
  this->Start();
  WindowMirror& backend = *this->mBackend;
  EXPECT_NE(this->mDialog.uiThread, std::this_thread::get_id());
  EXPECT_EQ(backend.GetText(kDialogWindow), u"Contract");
  EXPECT_EQ(backend.GetText(kLabel), u"initialised");  // set by the dialog's initialisation
  EXPECT_EQ(backend.GetText(kButton), u"&Go");
  EXPECT_TRUE(backend.IsVisible(kDialogWindow));
  EXPECT_TRUE(backend.IsVisible(kButton));
  EXPECT_FALSE(backend.IsVisible(kHidden));
  EXPECT_FALSE(backend.IsEnabled(kButton));
  EXPECT_TRUE(backend.IsEnabled(kCheck));
  EXPECT_EQ(backend.GetCheck(kCheck), 0);
  EXPECT_EQ(backend.GetCheck(kRadioA), 0);
  EXPECT_EQ(backend.GetCheck(kRadioB), 0);

  // Places and sizes in the dialog font's units.
  CRect rect;
  ASSERT_TRUE(CWnd(kButton).GetWindowRect(rect));
  EXPECT_EQ(rect, backend.MapDialogRect({5, 70, 55, 84}));
  ASSERT_TRUE(CWnd(kButton).GetClientRect(rect));
  EXPECT_EQ(rect, (CRect{0, 0, backend.MapDialogRect({5, 70, 55, 84}).Width(),
                         backend.MapDialogRect({5, 70, 55, 84}).Height()}));
  ASSERT_TRUE(this->mDialog.GetClientRect(rect));
  const CRect client = backend.MapDialogRect({0, 0, 200, 100});
  EXPECT_EQ(rect, (CRect{0, 0, client.Width(), client.Height()}));

  // No such control: nothing to read or change.
  EXPECT_FALSE(CWnd(99).GetWindowRect(rect));
  EXPECT_EQ(CWnd(99).GetWndText(), u"");
  EXPECT_FALSE(CWnd(99).ShowWindow(kSwShow));
  EXPECT_FALSE(CWnd(99).IsWindowVisible());
}

TYPED_TEST_P(WindowBackendContract, ShowingPassesThroughTheMayShowRule) {
  using namespace contract;
  this->mDialog.mayShow = false;
  this->Start();
  WindowMirror& backend = *this->mBackend;
  EXPECT_GT(this->mDialog.positionChanges.load(), 0);
  EXPECT_FALSE(backend.IsVisible(kDialogWindow));
  EXPECT_FALSE(this->mDialog.ShowWindow(kSwShow));  // from this thread: reaches the dialog on the UI thread
  ASSERT_TRUE(this->Sync());
  EXPECT_FALSE(backend.IsVisible(kDialogWindow));

  this->mDialog.mayShow = true;
  EXPECT_FALSE(this->mDialog.ShowWindow(kSwShowNormal));
  ASSERT_TRUE(this->Sync());
  EXPECT_TRUE(backend.IsVisible(kDialogWindow));
  EXPECT_TRUE(this->mDialog.SetWindowPos(ZOrder::Unchanged, 40, 50, 0, 0, kSwpNoSize | kSwpNoZOrder));
  ASSERT_TRUE(this->Sync());
  CRect rect;
  ASSERT_TRUE(this->mDialog.GetWindowRect(rect));
  EXPECT_EQ(rect.left, 40);
  EXPECT_EQ(rect.top, 50);

  // Hiding needs no consent and holds at once; controls show and hide at once too.
  EXPECT_TRUE(this->mDialog.ShowWindow(kSwHide));
  EXPECT_FALSE(backend.IsVisible(kDialogWindow));
  ASSERT_TRUE(this->Sync());
  EXPECT_FALSE(backend.IsVisible(kDialogWindow));
  EXPECT_TRUE(CWnd(kButton).ShowWindow(kSwHide));
  EXPECT_FALSE(CWnd(kButton).IsWindowVisible());
  EXPECT_FALSE(CWnd(kHidden).ShowWindow(kSwShow));
  EXPECT_TRUE(CWnd(kHidden).IsWindowVisible());
}

TYPED_TEST_P(WindowBackendContract, TextsEnableStateAndClicks) {
  using namespace contract;
  this->Start();
  WindowMirror& backend = *this->mBackend;
  ProbeDialog& dialog = this->mDialog;
  CWnd(kLabel).SetWndText(u"Sample & Tool\nsecond line");
  EXPECT_EQ(CWnd(kLabel).GetWndText(), u"Sample & Tool\nsecond line");
  dialog.SetWndText(u"Caption");
  EXPECT_EQ(dialog.GetWndText(), u"Caption");
  CProgressCtrl(kProgress).SetRange32(0, 200);
  CProgressCtrl(kProgress).SetPos(50);
  EXPECT_EQ(backend.ProgressPos(kProgress), 50);
  CWnd(kLabel).SetBold(true);
  EXPECT_TRUE(backend.IsBold(kLabel));

  // A disabled or hidden button takes no click, as on a screen.
  EXPECT_FALSE(backend.Click(kButton));
  EXPECT_FALSE(backend.Click(kHidden));
  EXPECT_EQ(dialog.commands.load(), 0);
  CWnd(kButton).EnableWindow(true);
  EXPECT_TRUE(CWnd(kButton).IsWindowEnabled());
  EXPECT_TRUE(backend.Click(kButton));
  EXPECT_EQ(dialog.lastCommand.load(), kButton);
  CWnd(kButton).ShowWindow(kSwHide);
  EXPECT_FALSE(backend.Click(kButton));
  CWnd(kButton).EnableWindow(false);
  EXPECT_FALSE(CWnd(kButton).IsWindowEnabled());

  // Check boxes and radio buttons change themselves before they report the click.
  EXPECT_TRUE(backend.Click(kCheck));
  EXPECT_EQ(CButton(kCheck).GetCheck(), 1);
  EXPECT_EQ(dialog.lastCommand.load(), kCheck);
  EXPECT_TRUE(backend.Click(kCheck));
  EXPECT_EQ(CButton(kCheck).GetCheck(), 0);
  EXPECT_TRUE(backend.Click(kRadioA));
  EXPECT_TRUE(backend.Click(kRadioB));
  EXPECT_EQ(CButton(kRadioA).GetCheck(), 0);
  EXPECT_EQ(CButton(kRadioB).GetCheck(), 1);
  EXPECT_EQ(dialog.lastCommand.load(), kRadioB);
  // A tick the program sets is no click.
  const int commands = dialog.commands;
  CButton(kCheck).SetCheck(1);
  ASSERT_TRUE(this->Sync());
  EXPECT_EQ(CButton(kCheck).GetCheck(), 1);
  EXPECT_EQ(dialog.commands.load(), commands);
}

TYPED_TEST_P(WindowBackendContract, TimersTickUntilKilled) {
  using namespace contract;
  this->Start();
  WindowMirror& backend = *this->mBackend;
  ProbeDialog& dialog = this->mDialog;
  EXPECT_EQ(dialog.SetTimer(kSlowTimer, 600000), kSlowTimer);  // never due during the test
  EXPECT_EQ(backend.TimerInterval(kSlowTimer), 600000u);
  EXPECT_TRUE(backend.FireTimer(kSlowTimer));
  EXPECT_EQ(dialog.slowTicks.load(), 1);
  EXPECT_FALSE(backend.FireTimer(kFastTimer));
  EXPECT_TRUE(dialog.KillTimer(kSlowTimer));
  EXPECT_FALSE(dialog.KillTimer(kSlowTimer));
  EXPECT_FALSE(backend.TimerInterval(kSlowTimer).has_value());
  EXPECT_FALSE(backend.FireTimer(kSlowTimer));
  EXPECT_EQ(dialog.slowTicks.load(), 1);

  // A due timer ticks on its own, again and again, until killed.
  dialog.SetTimer(kFastTimer, 10);
  EXPECT_TRUE(WaitFor([&dialog] { return dialog.fastTicks >= 3; }));
  EXPECT_TRUE(dialog.KillTimer(kFastTimer));
  ASSERT_TRUE(this->Sync());
  const int ticks = dialog.fastTicks;
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(this->Sync());
  EXPECT_EQ(dialog.fastTicks.load(), ticks);
}

TYPED_TEST_P(WindowBackendContract, LastEndCodeWins) {
  using namespace contract;
  this->Start();
  WindowMirror& backend = *this->mBackend;
  ASSERT_TRUE(backend.RunOnUi([this] {
    this->mDialog.EndDialog(4);
    this->mDialog.EndDialog(9);
  }));
  EXPECT_EQ(this->EndCode(), 9);
  EXPECT_EQ(backend.WaitForEnd(), 9);
  EXPECT_FALSE(backend.IsVisible(kDialogWindow));
  // No dialog any more: nothing to drive.
  EXPECT_FALSE(backend.Click(kCheck));
  EXPECT_FALSE(backend.RunOnUi([] {}));
}

TYPED_TEST_P(WindowBackendContract, CloseRequestsEndWhileEnabled) {
  using namespace contract;
  this->Start();
  WindowMirror& backend = *this->mBackend;
  backend.EnableCloseRequest(false);
  EXPECT_FALSE(backend.CloseRequestEnabled());
  EXPECT_FALSE(backend.RequestClose());
  ASSERT_TRUE(this->Sync());
  EXPECT_EQ(this->mDialog.closes.load(), 0);
  backend.EnableCloseRequest(true);
  EXPECT_TRUE(backend.RequestClose());
  EXPECT_EQ(this->EndCode(), kIdCancel);
  EXPECT_EQ(this->mDialog.closes.load(), 1);
}

TYPED_TEST_P(WindowBackendContract, EscapeCancelsUnlessSwallowed) {
  using namespace contract;
  this->mDialog.swallowEscape = true;
  this->Start();
  WindowMirror& backend = *this->mBackend;
  EXPECT_TRUE(backend.PressKey(kVkEscape));
  EXPECT_EQ(this->mDialog.commands.load(), 0);
  this->mDialog.swallowEscape = false;
  EXPECT_TRUE(backend.PressKey(kVkEscape));
  EXPECT_EQ(backend.WaitForEnd(), kIdCancel);
  EXPECT_EQ(this->EndCode(), kIdCancel);
}

TYPED_TEST_P(WindowBackendContract, ReturnPressesOk) {
  this->Start();
  EXPECT_TRUE(this->mBackend->PressKey(kVkReturn));
  EXPECT_EQ(this->EndCode(), kIdOk);
  EXPECT_EQ(this->mDialog.lastCommand.load(), kIdOk);
}

TYPED_TEST_P(WindowBackendContract, MessageBoxesAreRecordedAndTakeTheQueuedAnswer) {
  using namespace contract;
  this->Start();
  WindowMirror& backend = *this->mBackend;
  backend.QueueMessageBoxAnswer(kIdYes);
  EXPECT_EQ(ShowMessageBox(&this->mDialog, u"Really?", u"End", kMbYesNo | kMbIconQuestion), kIdYes);
  backend.QueueMessageBoxAnswer(kIdOk);
  int answer = 0;
  ASSERT_TRUE(backend.RunOnUi(
      [&answer] { answer = ShowMessageBox(nullptr, u"Worker starting ...", u"Debug", kMbOk); }));
  EXPECT_EQ(answer, kIdOk);
  const std::vector<WindowMirror::MessageBoxRecord> boxes = backend.MessageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_TRUE(boxes[0].owned);
  EXPECT_EQ(boxes[0].text, u"Really?");
  EXPECT_EQ(boxes[0].caption, u"End");
  EXPECT_EQ(boxes[0].type, kMbYesNo | kMbIconQuestion);
  EXPECT_FALSE(boxes[1].owned);
  EXPECT_EQ(boxes[1].text, u"Worker starting ...");
  EXPECT_EQ(boxes[1].caption, u"Debug");
  EXPECT_EQ(boxes[1].type, kMbOk);
}

TYPED_TEST_P(WindowBackendContract, PostedWorkRunsInOrderOnTheUiThread) {
  using namespace contract;
  this->Start();
  WindowMirror& backend = *this->mBackend;
  std::vector<int> order;
  std::vector<std::thread::id> threads;
  for (int i = 1; i <= 3; ++i) {
    backend.Post([&order, &threads, i] {
      order.push_back(i);
      threads.push_back(std::this_thread::get_id());
    });
  }
  ASSERT_TRUE(this->Sync());
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(threads, std::vector<std::thread::id>(3, this->mDialog.uiThread));
  this->mDialog.PostClose();
  EXPECT_EQ(this->EndCode(), kIdCancel);
  EXPECT_EQ(this->mDialog.closes.load(), 1);
}

TYPED_TEST_P(WindowBackendContract, AfterTheRunOtherThreadsReturnAtOnce) {
  using namespace contract;
  this->Start();
  WindowMirror& backend = *this->mBackend;
  ProbeDialog& dialog = this->mDialog;
  dialog.EndDialog(3);
  ASSERT_EQ(this->EndCode(), 3);
  // None of these may wait for a UI thread that is gone, and none runs the dialog's handlers.
  std::atomic<bool> ran{false};
  auto calls = std::async(std::launch::async, [&] {
    backend.Post([&ran] { ran = true; });
    CWnd(kLabel).SetWndText(u"late");
    dialog.ShowWindow(kSwHide);
    CProgressCtrl(kProgress).SetPos(5);
    dialog.PostClose();
    dialog.EndDialog(4);
    return ShowMessageBox(&dialog, u"late", u"late", kMbYesNo);
  });
  ASSERT_EQ(calls.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(calls.get(), kIdNo);
  EXPECT_FALSE(ran);
  EXPECT_EQ(dialog.closes.load(), 0);
  EXPECT_EQ(backend.WaitForEnd(), 3);
}

REGISTER_TYPED_TEST_SUITE_P(WindowBackendContract, CreatesTheDialogFromItsTemplate,
                            ShowingPassesThroughTheMayShowRule, TextsEnableStateAndClicks,
                            TimersTickUntilKilled, LastEndCodeWins, CloseRequestsEndWhileEnabled,
                            EscapeCancelsUnlessSwallowed, ReturnPressesOk,
                            MessageBoxesAreRecordedAndTakeTheQueuedAnswer, PostedWorkRunsInOrderOnTheUiThread,
                            AfterTheRunOtherThreadsReturnAtOnce);

}  // namespace freshen::test
