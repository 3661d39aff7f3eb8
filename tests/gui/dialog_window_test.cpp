// The client's dialog in a real window: each state as the user sees it in the three languages, with
// screenshots; texts that fit their controls; Japanese that renders; the close button and Escape.
#include <gtest/gtest.h>

#include <set>

#include "gui/dialog_fixture.h"

namespace freshen::test {
namespace {

// Codes other than German and Japanese give "en". The result ends up in screenshot names and in
// the names of the test instances, where gtest allows only letters, digits and underscores.
const char* LanguageName(std::int32_t language) {
  return language == kGerman ? "de" : language == kJapanese ? "ja" : "en";
}

// The template box of a control in pixels.
CRect Box(GtkBackend& backend, int control) {
  // The template stores a corner and a size, while MapDialogRect takes edges, so the right and
  // bottom edges are x + cx and y + cy.
  for (const ControlTemplate& c : FreshenDialogTemplate().controls)
    if (c.id == control) return backend.MapDialogRect({c.x, c.y, c.x + c.cx, c.y + c.cy});
  return {};
}

// Every shown control whose text needs more room than its box has, or whose text has glyphs no
// installed font can draw (UI thread).
std::vector<std::string> TextProblems(GtkBackend& backend) {
  // One line for each problem instead of a plain yes or no: the caller compares the list with an
  // empty one, so a failing test prints every control that does not fit.
  std::vector<std::string> problems;
  GtkWidget* client = gtk_bin_get_child(GTK_BIN(backend.Window()));
  const int clientWidth = gtk_widget_get_allocated_width(client);
  for (const ControlTemplate& c : FreshenDialogTemplate().controls) {
    GtkWidget* widget = backend.Widget(c.id);
    // Hidden controls are passed over: they have no current place on the screen, and their texts
    // need not fit in this state.
    if (!gtk_widget_get_mapped(widget)) continue;
    const std::string name = std::to_string(c.id);
    GtkWidget* label = backend.Label(c.id);
    // A button has no label of its own in the backend, so the label inside the button widget is
    // taken. That way the glyph check covers captions too.
    if (!label && GTK_IS_BIN(widget)) label = gtk_bin_get_child(GTK_BIN(widget));
    if (label && GTK_IS_LABEL(label)) {
      // This layout belongs to the label and must not be released here, unlike the one created for
      // measuring below.
      PangoLayout* layout = gtk_label_get_layout(GTK_LABEL(label));
      if (pango_layout_get_unknown_glyphs_count(layout) > 0)
        problems.push_back(name + " has glyphs no font draws");
    }
    const CRect box = Box(backend, c.id);
    if (c.style & kStyleNotify) {  // a link takes the size of its text and must stay inside the dialog
      // The right edge is taken in client coordinates: a link at x = 500 that is 240 wide ends at
      // 740 and fails in a client 720 wide. The box checks below do not apply to links.
      int x = 0, y = 0;
      gtk_widget_translate_coordinates(widget, client, 0, 0, &x, &y);
      if (x + gtk_widget_get_allocated_width(widget) > clientWidth)
        problems.push_back(name + " runs out of the dialog");
      continue;
    }
    // Labels: the whole text without an ellipsis, broken into lines where the label may; other
    // controls: the least room the toolkit draws them in.
    int width = 0, height = 0;
    if (label && GTK_IS_LABEL(label) && !GTK_IS_BUTTON(widget)) {
      // A new layout measures the whole text. The label's own layout is already fitted to the
      // space the label was given, so it could hide an overflow.
      PangoLayout* layout = gtk_widget_create_pango_layout(label, gtk_label_get_text(GTK_LABEL(label)));
      if (gtk_label_get_line_wrap(GTK_LABEL(label))) {
        // Pango counts in 1024ths of a pixel, so a box 100 pixels wide gives 102400. Without
        // wrapping no width is set, and the text is measured on its natural lines.
        pango_layout_set_width(layout, box.Width() * PANGO_SCALE);
        pango_layout_set_wrap(layout, gtk_label_get_line_wrap_mode(GTK_LABEL(label)));
      }
      // The attributes must be set before measuring, because bold text is wider than the plain
      // text would be.
      pango_layout_set_attributes(layout, gtk_label_get_attributes(GTK_LABEL(label)));
      pango_layout_get_pixel_size(layout, &width, &height);
      g_object_unref(layout);
    } else {
      gtk_widget_get_preferred_width(widget, &width, nullptr);
      gtk_widget_get_preferred_height(widget, &height, nullptr);
    }
    if (width > box.Width())
      problems.push_back(name + " needs " + std::to_string(width) + " of " + std::to_string(box.Width()) +
                         " pixels wide");
    if (height > box.Height())
      problems.push_back(name + " needs " + std::to_string(height) + " of " + std::to_string(box.Height()) +
                         " pixels high");
  }
  return problems;
}

// One row of expectations. The state is both the goal handed to Reach and the value the dialog
// must report afterwards; a watched control that is missing from the set must be hidden.
struct Look {
  const char* name;
  std::int32_t state;
  TextId message;
  std::set<int> shown;  // of the buttons, the version, the progress and the upgrade offer
};

// The controls whose visibility tells the looks apart.
const int kWatched[] = {UPDATE_NOW_BUTTON,
                        CLOSE_BUTTON,
                        CONTINUE_BUTTON,
                        LBL_SERVER_VERSION,
                        LBL_SERVER_VERSION_TEXT,
                        PRG_PROGRESS,
                        radInstallNowMajorUpgradePopup,
                        linkMajorUpgradePopup,
                        CHK_DONT_SHOW_AGAIN};

class DialogLooksTest : public DialogWindowTest, public ::testing::WithParamInterface<std::int32_t> {
 protected:
  // Brings a fresh dialog into the state by choosing what the check returns and, where needed,
  // clicking as the user would. Run finishes the previous dialog first, so no state depends on the
  // one before it.
  void Reach(std::int32_t state) {
    switch (state) {
      case CHECK_SERVER:
        // With the check held, the dialog stays at connecting. The gate opens when the next Run or
        // TearDown calls Finish.
        Run(NO_UPDATE, true);
        break;
      case MAJOR_UPGRADE_OFFER:
        Run(UPGRADE_AVAILABLE);
        break;
      case UPDATE_OFFER:
        Run(UPDATE_AVAILABLE);
        break;
      case NO_UPDATE_NEEDED:
        Run(NO_UPDATE);
        break;
      case UPDATE_IN_PROGRESS:
      case UPDATE_FAILED:
        // Both states start from the offer and a click. For the one in progress the worker reports
        // half of its bytes (600 of 1200 KB) and then waits at its gate; for the failed one it
        // returns WORKER_FAILED at once.
        Run(UPDATE_AVAILABLE, false, state == UPDATE_IN_PROGRESS);
        ASSERT_TRUE(mBackend->RunOnUi(
            [this] { gtk_button_clicked(GTK_BUTTON(mBackend->Widget(UPDATE_NOW_BUTTON))); }));
        // The dialog takes in the worker's outcome only on a tick of its poll timer. With a held
        // worker this call would wait its full 60 seconds and fail, as the thread does not end.
        if (state == UPDATE_FAILED) PollThreads();
        ASSERT_TRUE(mBackend->RunOnUi(Settle));
        break;
      case UPDATE_SUCCESSFUL:
        // The dialog and the updater hold a pointer to this one command line, so the flag is set
        // before the run and cleared after it; otherwise the next states would start with it as
        // well.
        mCmdLine.mRestartAfterSelfUpdate = 1;
        Run(NO_UPDATE);
        mCmdLine.mRestartAfterSelfUpdate = 0;
        break;
      default:
        Run(SERVER_ERROR);
        break;
    }
  }
};

TEST_P(DialogLooksTest, EachStateInTheRealWindow) {
  const std::int32_t language = GetParam();
  // Replaces the English product from SetUp before any dialog starts. Catalogue reads the language
  // from the same record, so the expected texts follow it.
  Product(language);
  const Look looks[] = {
      {"state-1-check-server", CHECK_SERVER, TXT_CONNECTING_TO_SERVER, {UPDATE_NOW_BUTTON, CLOSE_BUTTON}},
      {"state-3-major-upgrade-offer",
       MAJOR_UPGRADE_OFFER,
       TXT_UPGRADE_AVAILABLE,
       {CONTINUE_BUTTON, LBL_SERVER_VERSION, LBL_SERVER_VERSION_TEXT, radInstallNowMajorUpgradePopup,
        linkMajorUpgradePopup}},
      {"state-4-update-offer",
       UPDATE_OFFER,
       TXT_UPDATE_AVAILABLE,
       {UPDATE_NOW_BUTTON, CLOSE_BUTTON, LBL_SERVER_VERSION, LBL_SERVER_VERSION_TEXT}},
      {"state-5-no-update-needed", NO_UPDATE_NEEDED, TXT_NO_UPDATE_NEEDED, {CLOSE_BUTTON}},
      {"state-6-update-in-progress",
       UPDATE_IN_PROGRESS,
       TXT_UPDATE_IN_PROGRESS,
       {CLOSE_BUTTON, PRG_PROGRESS}},
      {"state-7-update-successful",
       UPDATE_SUCCESSFUL,
       TXT_UPDATE_SUCCEEDED,
       {UPDATE_NOW_BUTTON, CLOSE_BUTTON}},
      {"state-8-update-failed", UPDATE_FAILED, TXT_UPDATE_FAILED, {CLOSE_BUTTON, PRG_PROGRESS}},
      {"error-notice", SERVER_ERROR_OCCURRED, TXT_GENERAL_ERROR, {UPDATE_NOW_BUTTON, CLOSE_BUTTON}},
  };
  for (const Look& look : looks) {
    SCOPED_TRACE(look.name);
    Reach(look.state);
    // A failed assertion inside Reach leaves only Reach. This check stops the test before the
    // widgets of a wrong state are compared.
    ASSERT_EQ(mDialog->DialogStateValue(), look.state);
    ASSERT_TRUE(mBackend->RunOnUi([&] {
      EXPECT_TRUE(gtk_widget_get_mapped(mBackend->Window()));
      // The client area keeps the template's size, however long the texts.
      const CRect client = mBackend->MapDialogRect({0, 0, 360, 184});
      EXPECT_EQ(gtk_widget_get_allocated_width(gtk_bin_get_child(GTK_BIN(mBackend->Window()))),
                client.Width());
      EXPECT_EQ(gtk_widget_get_allocated_height(gtk_bin_get_child(GTK_BIN(mBackend->Window()))),
                client.Height());
      EXPECT_EQ(Shown(LBL_MESSAGE_TEXT), Catalogue(look.message));
      // Checks both directions: with no update needed, the close button must be mapped and the
      // other eight watched controls must not. CHK_DONT_SHOW_AGAIN is in no row, so it has to stay
      // hidden throughout.
      for (int control : kWatched)
        EXPECT_EQ(Mapped(control), look.shown.count(control) > 0) << "control " << control;
      EXPECT_EQ(TextProblems(*mBackend), std::vector<std::string>());
      EXPECT_TRUE(SaveScreenshot(mBackend->Window(), std::string(look.name) + "-" + LanguageName(language)));
    }));
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, DialogLooksTest, ::testing::Values(kEnglish, kGerman, kJapanese),
                         [](const ::testing::TestParamInfo<std::int32_t>& param) {
                           // Names the instances en, de and ja; by default gtest would number
                           // them.
                           return std::string(LanguageName(param.param));
                         });

TEST_F(DialogWindowTest, TheOfferReadsItsVersionAndButtonsAndEnablesByState) {
  mCmdLine.mUpdateCheckSilent = 0;
  Run(UPGRADE_AVAILABLE);
  ASSERT_TRUE(mBackend->RunOnUi([this] {
    // The 15 is the major version that Run gives the updater. The ampersand of the product name
    // must appear as itself and not be taken for a shortcut marker.
    EXPECT_EQ(Shown(LBL_SERVER_VERSION), "Sample & Tool - version 15");
    EXPECT_EQ(Shown(CONTINUE_BUTTON), Catalogue(TXT_CONTINUE));
    // The first choice has the focus but is not ticked, so there is nothing to continue with until
    // a radio button is clicked below.
    EXPECT_FALSE(Sensitive(CONTINUE_BUTTON));
    EXPECT_TRUE(gtk_widget_has_focus(mBackend->Widget(radInstallNowMajorUpgradePopup)));
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(mBackend->Window())), "Tessik Freshen 5.0.78");
    // The window keeps ownership of the icon, so it is not released here.
    GdkPixbuf* icon = gtk_window_get_icon(GTK_WINDOW(mBackend->Window()));  // icon 128
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(gdk_pixbuf_get_width(icon), 48);
    EXPECT_FALSE(gtk_window_get_skip_taskbar_hint(GTK_WINDOW(mBackend->Window())));
    gtk_button_clicked(GTK_BUTTON(mBackend->Widget(radRemindMeLaterMajorUpgradePopup)));
    EXPECT_TRUE(Sensitive(CONTINUE_BUTTON));
    // The bold labels are bold.
    PangoAttrList* attributes = gtk_label_get_attributes(GTK_LABEL(mBackend->Label(LBL_SERVER_VERSION)));
    ASSERT_NE(attributes, nullptr);
    PangoAttrIterator* it = pango_attr_list_get_iterator(attributes);
    // The iterator starts at the first range of the text, so this finds a weight that applies from
    // the first character. Pango keeps a weight as an integer attribute, hence the cast.
    const auto* weight = reinterpret_cast<PangoAttrInt*>(pango_attr_iterator_get(it, PANGO_ATTR_WEIGHT));
    ASSERT_NE(weight, nullptr);
    EXPECT_EQ(weight->value, PANGO_WEIGHT_BOLD);
    pango_attr_iterator_destroy(it);
  }));
  ASSERT_TRUE(
      mBackend->RunOnUi([this] { gtk_button_clicked(GTK_BUTTON(mBackend->Widget(CONTINUE_BUTTON))); }));
  ASSERT_TRUE(mBackend->RunOnUi(Settle));
  EXPECT_EQ(mDialog->DialogStateValue(), NO_UPDATE_NEEDED);  // remind me later after an upgrade alone
}

TEST_F(DialogWindowTest, CloseButtonAsksInTheOfferAndEndsWithTwo) {
  Run(UPDATE_AVAILABLE);
  // In the offer a click on close only raises a question; the box is then waited for, as it need
  // not be up when this call returns.
  ASSERT_TRUE(mBackend->RunOnUi([this] { gtk_button_clicked(GTK_BUTTON(mBackend->CloseButton())); }));
  GtkWidget* box = WaitForMessageBox();
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(mBackend->RunOnUi([this, box] {
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(box)), Catalogue(TXT_END_FRESHEN_TITLE).c_str());
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(box)), GTK_WINDOW(mBackend->Window()));
    EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(box)));
    gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_NO);
  }));
  // Running gives the dialog 300 ms to end, so a late reaction to the answer would still be
  // noticed.
  EXPECT_TRUE(Running());  // No leaves the dialog as it was
  ASSERT_TRUE(mBackend->RunOnUi([this] { gtk_button_clicked(GTK_BUTTON(mBackend->CloseButton())); }));
  box = WaitForMessageBox();
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(mBackend->RunOnUi([box] { gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_YES); }));
  // EndCode takes the value out of the future, so it can be called once per run; Finish then sees
  // that there is no run left to end.
  EXPECT_EQ(EndCode(), END_UPDATE_AVAILABLE);
}

TEST_F(DialogWindowTest, EscapeNeverClosesAndTheCloseButtonEndsANoticeWithOne) {
  Run(NO_UPDATE);
  ASSERT_TRUE(mBackend->RunOnUi([this] { SendKey(mBackend->Window(), GDK_KEY_Escape); }));
  EXPECT_TRUE(Running());
  ASSERT_TRUE(mBackend->RunOnUi([this] { gtk_button_clicked(GTK_BUTTON(mBackend->CloseButton())); }));
  // No message box is answered here: outside the offer the close button ends the dialog without
  // asking.
  EXPECT_EQ(EndCode(), END_RUN_ABORTED);
}

// Of the three links only the one to the changes is a tab stop: the keyboard passes the others by.
TEST_F(DialogWindowTest, TabReachesOnlyTheChangesLink) {
  mChangesUrl = u"https://example.test/changes";
  // The updater exists only once Run has made it. Holding the check leaves time to set the upgrade
  // address before the result is handed over.
  Run(UPDATE_AVAILABLE, true);
  mUpdater->mUpgradeInfoUrl = u"https://example.test/upgrade";
  mUpdater->checkGate.Open();
  PollThreads();
  ASSERT_EQ(mDialog->DialogStateValue(), UPDATE_OFFER);
  ASSERT_TRUE(mBackend->RunOnUi([this] {
    // Both links have to be on the screen first; a hidden link would be missed by the keyboard for
    // that reason alone.
    ASSERT_TRUE(gtk_widget_get_mapped(mBackend->Widget(linkLable)));
    ASSERT_TRUE(gtk_widget_get_mapped(mBackend->Widget(linkMajorUpgrade)));
    std::set<GtkWidget*> reached;
    GtkWidget* window = mBackend->Window();
    for (int i = 0; i < 30; ++i) {
      // When the focus moves past the last stop the call returns false. Clearing the focus lets
      // the next step begin at the first stop again; the null this adds to the set does no harm.
      if (!gtk_widget_child_focus(window, GTK_DIR_TAB_FORWARD))
        gtk_window_set_focus(GTK_WINDOW(window), nullptr);
      reached.insert(gtk_window_get_focus(GTK_WINDOW(window)));
    }
    EXPECT_TRUE(reached.count(mBackend->Widget(linkLable)));
    EXPECT_FALSE(reached.count(mBackend->Widget(linkMajorUpgrade)));
    EXPECT_FALSE(reached.count(mBackend->Widget(linkMajorUpgradePopup)));
  }));
}

TEST_F(DialogWindowTest, AHiddenRunNeverMapsTheWindow) {
  mCmdLine.mUpdateCheckSilent = 1;
  Run(UPDATE_AVAILABLE, true);
  // Run has already waited for initialisation and settled the window, so being unmapped here means
  // hidden and not merely late.
  ASSERT_TRUE(mBackend->RunOnUi([this] { EXPECT_FALSE(gtk_widget_get_mapped(mBackend->Window())); }));
  mUpdater->checkGate.Open();
  PollThreads();
  ASSERT_TRUE(mBackend->RunOnUi(
      [this] { EXPECT_TRUE(gtk_widget_get_mapped(mBackend->Window())); }));  // the offer shows
  EXPECT_EQ(mDialog->DialogStateValue(), UPDATE_OFFER);
  mCmdLine.mUpdateCheckSilent = 0;
}

}  // namespace
}  // namespace freshen::test
