/*
 * Tests the window backend that works without a screen, by running a small dialog on a second
 * thread and driving it from the test thread. The fixture installs a backend with manual timers,
 * and its start step runs the modal loop asynchronously until the backend reports it running. The
 * tests then click, show, move and fire timers through the backend and read the outcome from it or
 * from the dialog's atomic members. Message boxes and pictures are tested without a running
 * dialog. At the end the same backend, with timers in real time, goes through the shared contract
 * suite.
 */
#include "framework/headless_backend.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "framework/framework.h"
#include "support/file_bytes.h"
#include "support/temp_env.h"
#include "support/window_backend_contract.h"
#include "text/convert.h"

namespace freshen {
namespace {

constexpr int kLabel = 10;
constexpr int kButton = 11;
constexpr int kCheck = 12;
constexpr int kRadioA = 13;
constexpr int kRadioB = 14;

// Sizes and positions are in dialog units, not pixels. The button starts visible but disabled, so
// a test can see a click refused before enabling it.
DialogTemplate SmallTemplate() {
  DialogTemplate dialog;
  dialog.caption = u"Small";
  dialog.cx = 100;
  dialog.cy = 50;
  dialog.controls = {
      {kLabel, ControlKind::Static, u"label", 5, 5, 90, 10, kStyleVisible},
      {kButton, ControlKind::PushButton, u"Go", 5, 30, 40, 14, kStyleVisible | kStyleDisabled},
      {kCheck, ControlKind::CheckBox, u"Check", 50, 30, 40, 10, kStyleVisible},
      {kRadioA, ControlKind::RadioButton, u"A", 5, 40, 20, 10, kStyleVisible},
      {kRadioB, ControlKind::RadioButton, u"B", 30, 40, 20, 10, kStyleVisible},
  };
  return dialog;
}

// Records what the backend tells it; may keep its window hidden.
class ProbeDialog : public CDialog {
 public:
  ProbeDialog() : CDialog(SmallTemplate()) {}
  // Atomic because the dialog's handlers run on the thread inside DoModal while the test thread
  // reads and sets these members.
  std::atomic<bool> mayShow{true};
  std::atomic<int> lastCommand{0};
  std::atomic<int> timers{0};

 protected:
  bool OnInitDialog() override {
    CWnd(kLabel).SetWndText(u"initialised");
    SetTimer(4711, 1000);
    return true;
  }
  void OnTimer(std::uintptr_t) override { ++timers; }
  void OnCommand(int id) override {
    lastCommand = id;
    CDialog::OnCommand(id);
  }
  void OnWindowPosChanging(WindowPos& pos) override {
    // Dropping the show flag here vetoes the request, so the window stays hidden while any move in
    // the same call can still go ahead.
    if (!mayShow) pos.flags &= ~kSwpShowWindow;
  }
};

class HeadlessBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto backend = std::make_unique<HeadlessBackend>(HeadlessBackend::Timers::Manual);
    // The raw pointer is taken before ownership moves to SetWindowBackend; it must not be used
    // after TearDown replaces the backend.
    mBackend = backend.get();
    SetWindowBackend(std::move(backend));
  }
  void TearDown() override {
    // Tests that never called Start have no valid future. For the others the modal loop must have
    // ended before the backend is removed, since DoModal still runs on it.
    if (mRun.valid()) {
      mDialog.EndDialog(kIdCancel);
      mRun.wait();
    }
    SetWindowBackend(nullptr);
  }
  void Start() {
    mRun = std::async(std::launch::async, [this] { return mDialog.DoModal(); });
    // A failed assertion here leaves only Start, not the calling test.
    ASSERT_TRUE(mBackend->WaitUntilRunning());
  }

  HeadlessBackend* mBackend = nullptr;
  ProbeDialog mDialog;
  std::future<std::intptr_t> mRun;
};

TEST_F(HeadlessBackendTest, BuildsTheTemplateAndDrivesTheControls) {
  Start();
  // The empty task is a barrier: the checks below rely on the UI thread having finished its
  // earlier work.
  ASSERT_TRUE(mBackend->RunOnUi([] {}));
  EXPECT_EQ(mBackend->GetText(kLabel), u"initialised");
  EXPECT_EQ(mBackend->GetText(kDialogWindow), u"Small");
  EXPECT_TRUE(mBackend->IsVisible(kDialogWindow));
  EXPECT_EQ(mBackend->TimerInterval(4711), 1000u);

  EXPECT_FALSE(mBackend->Click(kButton));  // disabled, like on a screen
  mBackend->Enable(kButton, true);
  EXPECT_TRUE(mBackend->Click(kButton));
  EXPECT_EQ(mDialog.lastCommand, kButton);

  EXPECT_TRUE(mBackend->Click(kCheck));
  EXPECT_EQ(mBackend->GetCheck(kCheck), 1);
  EXPECT_TRUE(mBackend->Click(kRadioA));
  // Choosing B must also clear A, as the two form one group.
  EXPECT_TRUE(mBackend->Click(kRadioB));
  EXPECT_EQ(mBackend->GetCheck(kRadioA), 0);
  EXPECT_EQ(mBackend->GetCheck(kRadioB), 1);

  mBackend->Show(kButton, kSwHide);
  EXPECT_FALSE(mBackend->Click(kButton));
  EXPECT_TRUE(mBackend->FireTimer(4711));
  EXPECT_EQ(mDialog.timers, 1);
  // No timer with this id was set, so nothing fires.
  EXPECT_FALSE(mBackend->FireTimer(99));
}

TEST_F(HeadlessBackendTest, ShowRequestsPassThroughTheDialog) {
  mDialog.mayShow = false;
  Start();
  ASSERT_TRUE(mBackend->RunOnUi([] {}));
  EXPECT_FALSE(mBackend->IsVisible(kDialogWindow));
  mDialog.ShowWindow(kSwShow);  // from another thread: reaches the dialog through the UI thread
  ASSERT_TRUE(mBackend->RunOnUi([] {}));
  EXPECT_FALSE(mBackend->IsVisible(kDialogWindow));
  mDialog.mayShow = true;
  // With kSwpNoSize the two zeros are ignored and the template's size stays.
  mDialog.SetWindowPos(ZOrder::Top, 40, 50, 0, 0, kSwpNoSize | kSwpShowWindow);
  ASSERT_TRUE(mBackend->RunOnUi([] {}));
  CRect rect;
  ASSERT_TRUE(mDialog.GetWindowRect(rect));
  EXPECT_EQ(rect.left, 40);
  EXPECT_EQ(rect.top, 50);
  EXPECT_EQ(rect.Width(), 150);  // 100 dialog units at 6 pixels per 4 units
  EXPECT_TRUE(mBackend->IsVisible(kDialogWindow));
  mDialog.ShowWindow(kSwHide);
  EXPECT_FALSE(mBackend->IsVisible(kDialogWindow));
}

TEST_F(HeadlessBackendTest, MessageBoxesAreRecordedAndAnswered) {
  mBackend->QueueMessageBoxAnswer(kIdYes);
  EXPECT_EQ(ShowMessageBox(&mDialog, u"Really?", u"End", kMbYesNo | kMbIconQuestion), kIdYes);
  // The one queued answer is used up by the first box, so this one gets the default for a yes/no
  // box.
  EXPECT_EQ(ShowMessageBox(nullptr, u"Again?", u"End", kMbYesNo), kIdNo);
  EXPECT_EQ(ShowMessageBox(nullptr, u"TessikFreshen start", u"Debug", kMbOk), kIdOk);
  const auto boxes = mBackend->MessageBoxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_TRUE(boxes[0].owned);
  EXPECT_EQ(boxes[2].text, u"TessikFreshen start");
  EXPECT_EQ(boxes[2].caption, u"Debug");
}

TEST_F(HeadlessBackendTest, PicturesHaveTheSizeTheirFilesState) {
  const auto banner = mBackend->LoadBitmapResource(130);
  ASSERT_NE(banner, nullptr);
  EXPECT_EQ(banner->Width(), 129);
  EXPECT_EQ(banner->Height(), 58);
  const auto icon = mBackend->LoadBitmapResource(128);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->Width(), 48);
  EXPECT_EQ(mBackend->LoadBitmapResource(999), nullptr);

  test::TempDir folder;
  const std::string bitmap = folder.Path() + "/banner.bmp";
  const std::string text = folder.Path() + "/not-a-picture.bmp";
  {
    // A bottom-up bitmap header of 400 by 80 pixels; the pixels do not matter here.
    std::string header(54, '\0');
    header[0] = 'B', header[1] = 'M', header[14] = 40;
    // The width is little-endian: 400 is 0x190, so byte 18 gets 0x90 and byte 19 gets 1. The
    // height of 80 fits in one byte.
    header[18] = static_cast<char>(400 & 0xff), header[19] = 400 >> 8, header[22] = 80;
    test::WriteFile(bitmap, header);
    test::WriteFile(text, "<html>404 - not found</html>");
  }
  const auto file = mBackend->LoadBitmapFile(FromUtf8(bitmap));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->Width(), 400);
  EXPECT_EQ(file->Height(), 80);
  // An existing file that is no bitmap gives null, just like a missing one.
  EXPECT_EQ(mBackend->LoadBitmapFile(FromUtf8(text)), nullptr);
  EXPECT_EQ(mBackend->LoadBitmapFile(FromUtf8(folder.Path() + "/missing.bmp")), nullptr);
}

}  // namespace

// The backends' common behaviours, over the headless backend with timers in real time.
struct HeadlessHarness {
  static WindowMirror* Install() {
    auto backend = std::make_unique<HeadlessBackend>(HeadlessBackend::Timers::RealTime,
                                                     HeadlessBackend::Screen::Pretended);
    WindowMirror* mirror = backend.get();
    SetWindowBackend(std::move(backend));
    return mirror;
  }
  static void Settle() {}
};

namespace test {
// Stands in the test namespace because the macro needs the namespace in which the suite was
// defined.
INSTANTIATE_TYPED_TEST_SUITE_P(Headless, WindowBackendContract, HeadlessHarness);
}  // namespace test

}  // namespace freshen
