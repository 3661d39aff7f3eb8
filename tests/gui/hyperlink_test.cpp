// The dialog's links in the real window: colours, fitted size, tooltip, opening on click release and
// by the space bar, the browser command as fallback, and the warning when nothing opens the address.
#include "dialog/hyperlink.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <fstream>

#include "framework/headless_backend.h"
#include "gui/dialog_fixture.h"
#include "support/temp_env.h"

namespace freshen::test {
namespace {

// Painted pixels are matched against these exact values, one for each state a link can be in:
// plain, focused and visited.
constexpr Rgb kLink{0, 0, 255};
constexpr Rgb kFocus{0, 128, 128};
constexpr Rgb kVisited{128, 0, 128};

// The address holds what a shell would split or expand; it must arrive as one argument.
constexpr char16_t kChanges[] = u"https://example.test/changes?a=1&b=\"two words\";$(id)";

// Tests that open the window set the handler variable, and where needed the browser variable,
// before Run. Both point either at a recorder script or at a path that does not exist, so no real
// browser is started.
class HyperlinkTest : public DialogWindowTest {
 protected:
  void SetUp() override {
    DialogWindowTest::SetUp();
    // Set before a test calls Run. The same text is later expected both in the tooltip and, byte
    // for byte, in what the recorder wrote.
    mChangesUrl = kChanges;
  }

  // A program that records the address it was given.
  std::string Recorder(const std::string& name) {
    // The script "handler" writes to "handler.opened" beside it. It stores only its first
    // argument, so an address split by a shell would arrive cut short and fail the comparison;
    // printf '%s' adds no newline and expands nothing. The temporary stream closes at the end of
    // its statement, so the script is complete before it is made executable.
    const std::string path = mFolder.Path() + "/" + name;
    std::ofstream(path) << "#!/bin/sh\nprintf '%s' \"$1\" > \"$0.opened\"\n";
    chmod(path.c_str(), 0755);
    return path;
  }

  // The opening program is a separate process, so its output is polled for up to five seconds. An
  // empty file counts as not ready, because the shell creates it before printf fills it. On a
  // timeout the result is nullopt, which equals no address and so fails the caller's comparison.
  std::optional<std::string> Opened(const std::string& program) {
    std::string text;
    if (test::WaitFor(
            [&] {
              std::ifstream file(program + ".opened");
              text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
              return file && !text.empty();
            },
            std::chrono::seconds(5)))
      return text;
    return std::nullopt;
  }

  // The colours of the link's text as painted (UI thread).
  std::vector<Rgb> LinkColours() {
    // Colours come back in the fixed order link, focus, visited. Comparing with a one-element
    // vector therefore also proves that the other two colours are absent.
    Painting link(mBackend->Widget(linkLable));
    std::vector<Rgb> found;
    for (const Rgb& colour : {kLink, kFocus, kVisited})
      if (link.Count(colour) > 0) found.push_back(colour);
    return found;
  }

  // Each test gets a new fixture object and with it a new folder, so an ".opened" file from an
  // earlier test cannot satisfy a later one.
  TempDir mFolder;
};

TEST_F(HyperlinkTest, ClickOpensOnReleaseAndTheLinkTurnsVisited) {
  const std::string handler = Recorder("handler");
  ScopedEnv env("FRESHEN_TEST_URL_HANDLER", handler);
  Run(UPDATE_AVAILABLE);
  ASSERT_TRUE(mBackend->RunOnUi([this] {
    GtkWidget* link = mBackend->Widget(linkLable);
    ASSERT_TRUE(gtk_widget_get_mapped(link));
    EXPECT_EQ(Shown(linkLable), Catalogue(TXT_SHOW_CHANGES));
    // GTK hands out a copy of the tooltip text, which the caller has to free.
    gchar* tip = gtk_widget_get_tooltip_text(link);
    EXPECT_STREQ(tip, ToUtf8(kChanges).c_str());
    g_free(tip);
    // Fitted to its text, its top-left corner kept.
    int width = 0, height = 0;
    pango_layout_get_pixel_size(gtk_label_get_layout(GTK_LABEL(mBackend->Label(linkLable))), &width, &height);
    EXPECT_EQ(gtk_widget_get_allocated_width(link), width);
    EXPECT_EQ(gtk_widget_get_allocated_height(link), height);
    int x = 0, y = 0;
    // The link's own origin is translated into the client area, where the dialog rectangle is
    // mapped too. Only left and top are compared, since the width and height follow the text and
    // not the rectangle.
    gtk_widget_translate_coordinates(link, gtk_bin_get_child(GTK_BIN(mBackend->Window())), 0, 0, &x, &y);
    const CRect box = mBackend->MapDialogRect({104, 95, 132, 103});
    EXPECT_EQ(x, box.left);
    EXPECT_EQ(y, box.top);
    EXPECT_NE(gdk_window_get_cursor(gtk_widget_get_window(link)), nullptr);  // the hand
    EXPECT_EQ(LinkColours(), std::vector<Rgb>{kLink});
    SendClick(link);
    Settle();
  }));
  // Waiting happens on the test thread, after RunOnUi has returned, so the UI thread stays free
  // meanwhile.
  EXPECT_EQ(Opened(handler), ToUtf8(kChanges));
  EXPECT_TRUE(mDialog->Link(linkLable).IsVisited());
  ASSERT_TRUE(mBackend->RunOnUi([this] {
    EXPECT_TRUE(gtk_widget_has_focus(mBackend->Widget(linkLable)));
    EXPECT_EQ(LinkColours(), std::vector<Rgb>{kFocus});  // focused after the click
    // The focus colour hides the visited one, so focus has to move to another control before the
    // visited colour can be seen.
    gtk_widget_grab_focus(mBackend->Widget(UPDATE_NOW_BUTTON));
    Settle();
    EXPECT_EQ(LinkColours(), std::vector<Rgb>{kVisited});
  }));
}

TEST_F(HyperlinkTest, SpaceBarOpensAFocusedLinkAndReturnDoesNot) {
  const std::string handler = Recorder("handler");
  ScopedEnv env("FRESHEN_TEST_URL_HANDLER", handler);
  Run(UPDATE_AVAILABLE);
  ASSERT_TRUE(mBackend->RunOnUi([this] {
    gtk_widget_grab_focus(mBackend->Widget(linkLable));
    // Keys go to the window, which passes them to the focused link. Return is tried first, while
    // the link is still unvisited; after the space bar a wrongly accepted Return could no longer
    // be told apart.
    SendKey(mBackend->Window(), GDK_KEY_Return);
  }));
  EXPECT_FALSE(mDialog->Link(linkLable).IsVisited());
  ASSERT_TRUE(mBackend->RunOnUi([this] { SendKey(mBackend->Window(), GDK_KEY_space); }));
  EXPECT_EQ(Opened(handler), ToUtf8(kChanges));
  EXPECT_TRUE(mDialog->Link(linkLable).IsVisited());
}

TEST_F(HyperlinkTest, BrowserCommandOpensWhatTheDesktopHandlerCannot) {
  const std::string browser = Recorder("browser");
  // The handler path does not exist, so the desktop attempt fails and the recorder set as browser
  // must receive the address, again as one argument.
  ScopedEnv handler("FRESHEN_TEST_URL_HANDLER", mFolder.Path() + "/no-such-handler");
  ScopedEnv env("FRESHEN_TEST_BROWSER", browser);
  Run(UPDATE_AVAILABLE);
  ASSERT_TRUE(mBackend->RunOnUi([this] { SendClick(mBackend->Widget(linkLable)); }));
  EXPECT_EQ(Opened(browser), ToUtf8(kChanges));
  EXPECT_TRUE(mDialog->Link(linkLable).IsVisited());
}

TEST_F(HyperlinkTest, AddressNothingOpensGivesTheWarningAndStaysUnvisited) {
  ScopedEnv handler("FRESHEN_TEST_URL_HANDLER", mFolder.Path() + "/no-such-handler");
  ScopedEnv browser("FRESHEN_TEST_BROWSER", mFolder.Path() + "/no-such-browser");
  Run(UPDATE_AVAILABLE);
  // Posted rather than run with RunOnUi, which would keep this thread waiting for the click to
  // finish while it is the one that has to answer the box.
  mBackend->Post([this] { SendClick(mBackend->Widget(linkLable)); });  // the box waits for an answer
  GtkWidget* box = WaitForMessageBox();
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(mBackend->RunOnUi([this, box] {
    gchar* text = nullptr;
    GtkMessageType type = GTK_MESSAGE_OTHER;
    // The property read returns an allocated copy of the text, freed below. The sentence after the
    // blank line is the one ReportError gives for code 2.
    g_object_get(box, "text", &text, "message-type", &type, nullptr);
    EXPECT_STREQ(text, "Can't open link:\n\nThe specified file was not found.");
    EXPECT_EQ(type, GTK_MESSAGE_WARNING);
    g_free(text);
    gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
  }));
  ASSERT_TRUE(mBackend->RunOnUi([this] {
    // The click left the focus on the link, so it is moved away first; otherwise the focus colour
    // would be painted instead of the unvisited one.
    gtk_widget_grab_focus(mBackend->Widget(UPDATE_NOW_BUTTON));
    Settle();
    EXPECT_EQ(LinkColours(), std::vector<Rgb>{kLink});
  }));
  EXPECT_FALSE(mDialog->Link(linkLable).IsVisited());
}

// The scheme decides, and it is read from the very first character: a leading blank, a bare
// "https:" and an empty text are refused like a file path. Upper case in the scheme is accepted,
// and the address is passed on unchanged.
TEST_F(HyperlinkTest, OnlyWebAddressesReachTheDesktopOrTheBrowser) {
  const std::string handler = Recorder("handler");
  const std::string browser = Recorder("browser");
  ScopedEnv handlerEnv("FRESHEN_TEST_URL_HANDLER", handler);
  ScopedEnv browserEnv("FRESHEN_TEST_BROWSER", browser);
  for (const char16_t* address : {u"file:///etc/passwd", u"/usr/bin/xterm", u"javascript:alert(1)",
                                   u"smb://server/share/tool.desktop", u" https://example.test/", u"https:", u""}) {
    EXPECT_EQ(CHyperLink::GotoURL(address, kSwShow), platform::kShellNoAssociation) << ToUtf8(address);
  }
  EXPECT_EQ(CHyperLink::GotoURL(u"HTTPS://example.test/", kSwShow), platform::kShellOpened);
  EXPECT_EQ(Opened(handler), "HTTPS://example.test/");
  // Checked after the handler has recorded its address: a handler that works leaves the browser
  // command unused.
  EXPECT_FALSE(std::ifstream(browser + ".opened"));
}

TEST(HyperlinkReportError, TextForEachShellCode) {
  auto owned = std::make_unique<HeadlessBackend>();
  // Ownership moves to SetWindowBackend, so a reference is kept for reading the recorded boxes.
  // They have to be read before the backend is replaced at the end of the test.
  HeadlessBackend& backend = *owned;
  SetWindowBackend(std::move(owned));
  const struct {
    int code;
    std::u16string text;
  } cases[] = {
      {0, u"The operating system is out\nof memory or resources."},
      {2, u"The specified file was not found."},
      {5, u"The operating system denied\naccess to the specified file."},
      {26, u"A sharing violation occurred. "},
      {31, u"There is no application associated\nwith the given filename extension."},
      {32, u"The specified dynamic-link library was not found."},
      {42, u"Unknown Error (42) occurred."},
  };
  for (const auto& c : cases) CHyperLink::ReportError(nullptr, c.code);
  const auto boxes = backend.MessageBoxes();
  // Has to stop the test on a mismatch, because the loop below uses the index of a box to look up
  // its case.
  ASSERT_EQ(boxes.size(), std::size(cases));
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    EXPECT_EQ(boxes[i].text, u"Can't open link:\n\n" + cases[i].text);
    EXPECT_EQ(boxes[i].type, kMbIconWarning | kMbOk);
  }
  SetWindowBackend(nullptr);
}

}  // namespace
}  // namespace freshen::test
