// The GTK backend on a real (virtual) display: the backends' common behaviours, and the window from a
// template, events through the main loop, requests from other threads, message boxes and the close
// button as the widgets show them.
#include "linux/gtk_backend.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "framework/framework.h"
#include "gui/gui_support.h"
#include "support/modal_run.h"
#include "support/wait_for.h"
#include "support/window_backend_contract.h"

namespace freshen {
namespace {

::testing::Environment* const gXvfb = ::testing::AddGlobalTestEnvironment(new test::XvfbEnvironment);

constexpr int kLabel = 10;
constexpr int kButton = 11;
constexpr int kCheck = 12;
constexpr int kRadioA = 13;
constexpr int kRadioB = 14;
constexpr int kRight = 15;

// Places and sizes are in dialog units. The button starts disabled, the first label has two lines
// without wrapping and the last is right-aligned, so that the tests can find each style again on
// the widgets.
DialogTemplate SmallTemplate() {
  DialogTemplate dialog;
  dialog.caption = u"Small";
  dialog.cx = 200;
  dialog.cy = 100;
  dialog.controls = {
      {kLabel, ControlKind::Static, u"line one\nline two", 5, 5, 150, 20, kStyleVisible | kStyleNoWrap},
      {kButton, ControlKind::PushButton, u"&Go", 5, 70, 50, 14,
       kStyleVisible | kStyleDisabled | kStyleTabStop},
      {kCheck, ControlKind::CheckBox, u"Check", 60, 70, 50, 12, kStyleVisible | kStyleTabStop},
      {kRadioA, ControlKind::RadioButton, u"A", 5, 50, 40, 12, kStyleVisible},
      {kRadioB, ControlKind::RadioButton, u"B", 50, 50, 40, 12, kStyleVisible},
      {kRight, ControlKind::Static, u"right", 100, 30, 90, 8, kStyleVisible | kStyleRightAligned},
  };
  return dialog;
}

// Records what the backend tells it; may keep its window hidden.
class ProbeDialog : public CDialog {
 public:
  // The handlers run on the UI thread while the tests read and set these fields from their own,
  // which is why they are atomic.
  ProbeDialog() : CDialog(SmallTemplate()) {}
  std::atomic<bool> mayShow{true};
  std::atomic<int> commands{0};
  std::atomic<int> lastCommand{0};
  std::atomic<int> timers{0};
  std::atomic<int> closes{0};
  std::atomic<int> positionChanges{0};

 protected:
  bool OnInitDialog() override {
    // Replaces the template's text, so a test that reads "initialised" knows that this ran and
    // that the control already existed.
    CWnd(kLabel).SetWndText(u"initialised\nsecond line");
    return true;
  }
  void OnTimer(std::uintptr_t) override { ++timers; }
  void OnClose() override {
    ++closes;
    // The base class ends the dialog with kIdCancel; without this call the close test would wait
    // for an end code in vain.
    CDialog::OnClose();
  }
  void OnCommand(int id) override {
    ++commands;
    lastCommand = id;
    CDialog::OnCommand(id);
  }
  void OnWindowPosChanging(WindowPos& pos) override {
    ++positionChanges;
    // Taking the flag out of the request in place refuses only the showing; the rest of the
    // position change goes ahead.
    if (!mayShow) pos.flags &= ~kSwpShowWindow;
  }
};

using GtkBackendTest =
    test::RunningDialogTest<GtkBackend, ProbeDialog, &test::InstallGtkBackend, &test::Settle>;

TEST_F(GtkBackendTest, BuildsTheWindowFromTheTemplateInDialogUnits) {
  Start();
  ASSERT_TRUE(mBackend->RunOnUi([this] {
    GtkWidget* window = mBackend->Window();
    EXPECT_TRUE(gtk_widget_get_mapped(window));
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(window)), "Small");
    // The client area is the template's size in the font's base units.
    GtkWidget* client = gtk_bin_get_child(GTK_BIN(window));
    // A horizontal unit is a quarter of the base width and a vertical one an eighth of the base
    // height, rounded to the nearest pixel. With a base height of 15, 100 units are 187.5 pixels:
    // (1500 + 4) / 8 gives 188.
    EXPECT_EQ(gtk_widget_get_allocated_width(client), (200 * mBackend->BaseUnitX() + 2) / 4);
    EXPECT_EQ(gtk_widget_get_allocated_height(client), (100 * mBackend->BaseUnitY() + 4) / 8);
    // Each control at its place with its style and text.
    int x = 0, y = 0;
    gtk_widget_translate_coordinates(mBackend->Widget(kButton), client, 0, 0, &x, &y);
    // The button's template box as edges: 5 + 50 = 55 and 70 + 14 = 84.
    const CRect place = mBackend->MapDialogRect({5, 70, 55, 84});
    EXPECT_EQ(x, place.left);
    EXPECT_EQ(y, place.top);
    EXPECT_EQ(gtk_widget_get_allocated_width(mBackend->Widget(kButton)), place.Width());
    EXPECT_FALSE(gtk_widget_get_sensitive(mBackend->Widget(kButton)));
    // The template marks the shortcut letter with an ampersand, GTK with an underscore.
    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(mBackend->Widget(kButton))), "_Go");
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(mBackend->Label(kLabel))), "initialised\nsecond line");
    EXPECT_FALSE(gtk_label_get_line_wrap(GTK_LABEL(mBackend->Label(kLabel))));
    EXPECT_EQ(gtk_label_get_xalign(GTK_LABEL(mBackend->Label(kRight))), 1.0f);
    // No radio button of the group is ticked at first.
    EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(mBackend->Widget(kRadioA))));
    // GTK by itself keeps one button of a radio group active, so having neither ticked is
    // something the backend must arrange.
    EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(mBackend->Widget(kRadioB))));
  }));
  mDialog.EndDialog(7);
  EXPECT_EQ(EndCode(), 7);
}

TEST_F(GtkBackendTest, ShowingGoesThroughTheDialogAndMayBeRefused) {
  // Set before the start, because the first request to show the window comes while the dialog is
  // starting.
  mDialog.mayShow = false;
  Start();
  ASSERT_TRUE(mBackend->RunOnUi([this] { EXPECT_FALSE(gtk_widget_get_mapped(mBackend->Window())); }));
  // Shows that the dialog was asked and refused, and not that nobody tried to show the window.
  EXPECT_GT(mDialog.positionChanges.load(), 0);
  EXPECT_FALSE(mDialog.IsWindowVisible());
  mDialog.mayShow = true;
  mDialog.ShowWindow(kSwShowNormal);  // from this thread: handed to the UI thread
  ASSERT_TRUE(mBackend->RunOnUi([this] { EXPECT_TRUE(gtk_widget_get_mapped(mBackend->Window())); }));
  EXPECT_TRUE(mDialog.IsWindowVisible());
  // Only the position changes: kSwpNoSize makes the two zeros for the size count for nothing. The
  // move goes through the display, so the window is settled before its place is read.
  mDialog.SetWindowPos(ZOrder::Unchanged, 100, 120, 0, 0, kSwpNoSize | kSwpNoZOrder);
  ASSERT_TRUE(mBackend->RunOnUi([] { test::Settle(); }));
  CRect rect;
  ASSERT_TRUE(mDialog.GetWindowRect(rect));
  EXPECT_EQ(rect.left, 100);
  EXPECT_EQ(rect.top, 120);
}

TEST_F(GtkBackendTest, ClicksTimersAndChecksArriveOnTheUiThread) {
  Start();
  // A click on a disabled button does nothing; enabled from another thread, it reports the click.
  ASSERT_TRUE(mBackend->RunOnUi([this] { gtk_widget_activate(mBackend->Widget(kButton)); }));
  EXPECT_EQ(mDialog.commands.load(), 0);
  // Called from the test's thread; the click that follows is run on the UI thread and must find
  // the button enabled.
  CWnd(kButton).EnableWindow(true);
  ASSERT_TRUE(mBackend->RunOnUi([this] { gtk_button_clicked(GTK_BUTTON(mBackend->Widget(kButton))); }));
  EXPECT_EQ(mDialog.lastCommand.load(), kButton);

  // The check box and the radio buttons change themselves before they report; a programmatic tick
  // reports nothing.
  ASSERT_TRUE(mBackend->RunOnUi([this] { gtk_button_clicked(GTK_BUTTON(mBackend->Widget(kRadioB))); }));
  EXPECT_EQ(mDialog.lastCommand.load(), kRadioB);
  EXPECT_EQ(CButton(kRadioB).GetCheck(), 1);
  // The count is noted before the programmatic tick and compared only after a call on the UI
  // thread, when a wrongly reported command would have arrived.
  const int commands = mDialog.commands;
  CButton(kRadioA).SetCheck(1);
  ASSERT_TRUE(mBackend->RunOnUi([this] {
    EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(mBackend->Widget(kRadioA))));
    EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(mBackend->Widget(kRadioB))));
  }));
  EXPECT_EQ(mDialog.commands.load(), commands);
  EXPECT_EQ(CButton(kRadioB).GetCheck(), 0);
  // Unticking A must leave both buttons off; it may not bring B back.
  CButton(kRadioA).SetCheck(0);
  ASSERT_TRUE(mBackend->RunOnUi(
      [this] { EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(mBackend->Widget(kRadioA)))); }));

  // Timers run through the main loop until killed.
  EXPECT_EQ(mDialog.SetTimer(4711, 20), 4711u);
  // Three ticks prove that the timer repeats and does not fire just once.
  EXPECT_TRUE(test::WaitFor([this] { return mDialog.timers >= 3; }));
  EXPECT_TRUE(mDialog.KillTimer(4711));
  // The second call finds no timer with this id any more and says so.
  EXPECT_FALSE(mDialog.KillTimer(4711));
}

TEST_F(GtkBackendTest, CloseButtonSendsTheCloseRequestWhileEnabled) {
  Start();
  mBackend->EnableCloseRequest(false);
  ASSERT_TRUE(mBackend->RunOnUi([this] {
    EXPECT_FALSE(gtk_widget_get_sensitive(mBackend->CloseButton()));
    // GTK queues this request for the main loop instead of handling it at once, so the count of
    // closes is read only after settling.
    gtk_window_close(GTK_WINDOW(mBackend->Window()));  // as the window manager asks
  }));
  ASSERT_TRUE(mBackend->RunOnUi(test::Settle));
  EXPECT_EQ(mDialog.closes.load(), 0);
  mBackend->EnableCloseRequest(true);
  ASSERT_TRUE(mBackend->RunOnUi([this] { gtk_button_clicked(GTK_BUTTON(mBackend->CloseButton())); }));
  EXPECT_EQ(EndCode(), kIdCancel);
  // Exactly one: the request made while closing was disabled was dropped, not kept for later.
  EXPECT_EQ(mDialog.closes.load(), 1);
}

TEST_F(GtkBackendTest, MessageBoxOfAnotherThreadShowsOverTheDialogAndWaits) {
  Start();
  // ShowMessageBox returns only with the answer, so it needs a thread of its own while the test
  // plays the user. The future's destructor waits for that thread too, so the box has to be
  // answered before the test can end.
  auto answer = std::async(std::launch::async, [] {
    return ShowMessageBox(nullptr, u"Worker starting ...", u"Debug", kMbYesNo | kMbIconQuestion);
  });
  GtkWidget* box = nullptr;
  // The box appears at some time after the other thread has asked for it, so the UI thread is
  // asked again until it has one.
  ASSERT_TRUE(test::WaitFor(
      [this, &box] { return mBackend->RunOnUi([this, &box] { box = mBackend->OpenMessageBox(); }) && box; }));
  ASSERT_TRUE(mBackend->RunOnUi([box] {
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(box)), "Debug");
    gchar* text = nullptr;
    // Reading the property gives a copy of the text, which has to be freed.
    g_object_get(box, "text", &text, nullptr);
    EXPECT_STREQ(text, "Worker starting ...");
    g_free(text);
    gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_YES);
  }));
  EXPECT_EQ(answer.get(), kIdYes);
}

}  // namespace

// What the shared contract tests need from a backend: a way to install it, seen through the common
// WindowMirror type, and a way to let pending work finish.
struct GtkHarness {
  static WindowMirror* Install() { return test::InstallGtkBackend(); }
  static void Settle() { test::Settle(); }
};

namespace test {
// gtest looks the suite up in the namespace of this line, so it has to stand where
// WindowBackendContract was declared.
INSTANTIATE_TYPED_TEST_SUITE_P(Gtk, WindowBackendContract, GtkHarness);
}  // namespace test

}  // namespace freshen
