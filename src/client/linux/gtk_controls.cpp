// The dialog window and its controls as GTK widgets: built from the template, kept in step with the
// mirror, and their input turned into the dialog's events.
#include <gtk/gtk.h>

#include "linux/gtk_backend.h"
#include "platform/embedded_resources.h"
#include "text/convert.h"

namespace freshen {
namespace {

// Fits the toolkit's controls into boxes laid out in dialog units.
constexpr char kDialogCss[] = R"css(
.freshen-dialog button { padding: 0 6px; min-height: 0; min-width: 0; }
.freshen-dialog checkbutton, .freshen-dialog radiobutton { padding: 0; min-height: 0; }
.freshen-dialog progressbar trough { border-radius: 0; }
.freshen-dialog progressbar progress { border-radius: 0; }
.freshen-dialog frame > border { border-radius: 0; }
.freshen-dialog eventbox { background-color: transparent; }
)css";

// The text a Windows control shows: "&&" is one "&", a single "&" marks the next character as the
// mnemonic and is not shown.
std::u16string DisplayText(std::u16string_view text) {
  // An "&" is skipped and the character after it is copied unread, so "&Save && exit" becomes
  // "Save & exit". An "&" at the very end has nothing to mark and stays in the text.
  std::u16string shown;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'&' && i + 1 < text.size()) ++i;
    shown += text[i];
  }
  return shown;
}

// The same text in the toolkit's mnemonic form: "_" marks the mnemonic, "__" is one "_".
std::string MnemonicText(std::u16string_view text) {
  // "&Save_as" becomes "_Save__as" and "A && B" becomes "A & B". A literal "_" has to be doubled
  // because GTK would read a single one as the mnemonic mark. An "&" at the very end is copied as
  // it is, like in DisplayText.
  std::u16string marked;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'_') {
      marked += u"__";
    } else if (text[i] == u'&' && i + 1 < text.size()) {
      ++i;
      if (text[i] != u'&') marked += u'_';
      marked += text[i];
    } else {
      marked += text[i];
    }
  }
  return ToUtf8(marked);
}

// Key codes as Windows names them, for the keys the dialog and its links look at.
std::uintptr_t VirtualKey(guint keyval) {
  // Several keysyms share one Windows code: both Enter keys give kVkReturn, and Shift+Tab, which
  // arrives as ISO_Left_Tab, still gives kVkTab.
  switch (keyval) {
    case GDK_KEY_Escape:
      return kVkEscape;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
      return kVkReturn;
    case GDK_KEY_Tab:
    case GDK_KEY_ISO_Left_Tab:
      return kVkTab;
    case GDK_KEY_space:
    case GDK_KEY_KP_Space:
      return kVkSpace;
    default:
      break;
  }
  // Letters are raised to upper case first, so "a" and "A" both give 65, the code Windows uses for
  // that key whatever the shift state.
  const guint32 character = gdk_keyval_to_unicode(gdk_keyval_to_upper(keyval));
  if ((character >= 'A' && character <= 'Z') || (character >= '0' && character <= '9')) return character;
  // The offset lifts the remaining keysyms above the one-byte codes: F1, keysym 0xFFBE, becomes
  // 0x100BE. KeyvalOf subtracts the same 0x100, so the two functions must change together.
  return 0x100 + keyval;  // never one of the codes above
}

// The key that gives a key code.
guint KeyvalOf(std::uintptr_t key) {
  switch (key) {
    case kVkEscape:
      return GDK_KEY_Escape;
    case kVkReturn:
      return GDK_KEY_Return;
    case kVkTab:
      return GDK_KEY_Tab;
    case kVkSpace:
      return GDK_KEY_space;
    default:
      break;
  }
  // Codes from 0x100 up are keysyms that VirtualKey shifted. Smaller ones are letters and digits,
  // whose keysym equals the character code.
  return static_cast<guint>(key >= 0x100 ? key - 0x100 : key);
}

}  // namespace

GtkWidget* GtkBackend::Widget(int control) const {
  // The window has no entry in mWidgets, so it is answered from mWindow, which is null again after
  // DestroyWindow.
  if (control == kDialogWindow) return mWindow;
  return WidgetsOf(control).widget;
}

GtkWidget* GtkBackend::Label(int control) const { return WidgetsOf(control).label; }

// Hands out a copy of the pointers and drops the lock before returning, so callers make their GTK
// calls without holding mLock. That matters because such a call can run a signal handler here that
// takes the lock itself. An unknown control gives null pointers, which callers have to test for.
GtkBackend::Widgets GtkBackend::WidgetsOf(int control) const {
  std::lock_guard lock(mLock);
  const auto it = mWidgets.find(control);
  return it != mWidgets.end() ? it->second : Widgets();
}

// The reverse lookup for signal handlers, which are given a widget and need its control. Either
// the outer widget or its inner label matches. A null widget, or one outside the map such as the
// caption's close button, gives -1.
int GtkBackend::ControlOfWidget(GtkWidget* widget) const {
  std::lock_guard lock(mLock);
  for (const auto& [id, control] : mWidgets)
    if (widget && (control.widget == widget || control.label == widget)) return id;
  return -1;
}

// The order matters: CreateControl puts its widgets into mClient and joins radio buttons to
// mRadioNone, so both must exist before the loop over the controls. The size is measured last,
// once the header bar and the client area are in the window.
void GtkBackend::BuildWindow(const DialogTemplate& dialog) {
  // The style sheet belongs to the screen and not to the window. DestroyWindow leaves mCss set, so
  // a second BuildWindow does not add the same rules again.
  if (!mCss) {
    mCss = gtk_css_provider_new();
    gtk_css_provider_load_from_data(mCss, kDialogCss, -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(mCss),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  const CRect client = MapDialogRect({0, 0, dialog.cx, dialog.cy});

  mWindow = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // The rules in kDialogCss are all scoped to this class; without it none of them would reach the
  // controls.
  gtk_style_context_add_class(gtk_widget_get_style_context(mWindow), "freshen-dialog");
  // GTK gives a window that cannot be resized the size its content requests, so the size request
  // on mClient below decides how big the dialog is.
  gtk_window_set_resizable(GTK_WINDOW(mWindow), FALSE);
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(mWindow), FALSE);
  g_signal_connect(mWindow, "delete-event", G_CALLBACK(&GtkBackend::OnDelete), this);
  g_signal_connect(mWindow, "key-press-event", G_CALLBACK(&GtkBackend::OnKeyPress), this);
  g_signal_connect(mWindow, "configure-event", G_CALLBACK(&GtkBackend::OnConfigure), this);

  // The caption bar: the title and a close button that sends the close request.
  mHeaderBar = gtk_header_bar_new();
  mCloseButton = gtk_button_new_from_icon_name("window-close-symbolic", GTK_ICON_SIZE_MENU);
  gtk_widget_set_valign(mCloseButton, GTK_ALIGN_CENTER);
  gtk_style_context_add_class(gtk_widget_get_style_context(mCloseButton), "titlebutton");
  gtk_style_context_add_class(gtk_widget_get_style_context(mCloseButton), "close");
  // Keeps the caption's button out of the Tab order, which should run through the dialog's
  // controls.
  gtk_widget_set_can_focus(mCloseButton, FALSE);
  // This greys out the button, but a close request from the window manager does not pass through
  // it, so OnDelete checks mCloseEnabled as well.
  gtk_widget_set_sensitive(mCloseButton, dialog.closeEnabled);
  // The swapped connection passes mWindow as the first argument, which is what gtk_window_close
  // expects. The request then comes back as "delete-event" and goes through OnDelete like one from
  // the window manager.
  g_signal_connect_swapped(mCloseButton, "clicked", G_CALLBACK(gtk_window_close), mWindow);
  gtk_header_bar_pack_end(GTK_HEADER_BAR(mHeaderBar), mCloseButton);
  gtk_window_set_titlebar(GTK_WINDOW(mWindow), mHeaderBar);
  gtk_widget_show_all(mHeaderBar);

  // The client area keeps the template's size whatever its controls would like.
  mClient = gtk_layout_new(nullptr, nullptr);
  gtk_layout_set_size(GTK_LAYOUT(mClient), static_cast<guint>(client.Width()),
                      static_cast<guint>(client.Height()));
  // A GtkLayout asks for no room on behalf of its children, and gtk_layout_set_size sets just the
  // extent of its drawing area. Without this request the client area would collapse.
  gtk_widget_set_size_request(mClient, client.Width(), client.Height());
  gtk_container_add(GTK_CONTAINER(mWindow), mClient);
  gtk_widget_show(mClient);

  // A radio button that is in the group but in no container, so the user does not see it. GTK
  // keeps one button of a group active, and ApplyCheck activates this one to show none of the
  // visible ones checked. Having no parent to own it, it needs the reference taken below, which
  // DestroyWindow gives back.
  mRadioNone = gtk_radio_button_new(nullptr);
  g_object_ref_sink(mRadioNone);
  for (const ControlTemplate& control : dialog.controls) CreateControl(control.id, control);
  ApplyText(kDialogWindow);

  // Centred on the screen's work area.
  GtkRequisition size{};
  gtk_widget_get_preferred_size(mWindow, nullptr, &size);
  GdkDisplay* display = gtk_widget_get_display(mWindow);
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  // Some displays name no primary monitor, so the first one stands in. If there is none at all,
  // the area stays the window's own size and the position works out as 0, 0.
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  GdkRectangle area{0, 0, size.width, size.height};
  if (monitor) gdk_monitor_get_workarea(monitor, &area);
  // For a work area of 1920 by 1040 at 0, 0 and a window of 500 by 340, the centred position is
  // 710, 350. Adding area.x and area.y keeps the window on its monitor when the area does not
  // start at the origin.
  const int left = dialog.centred ? area.x + (area.width - size.width) / 2 : area.x;
  const int top = dialog.centred ? area.y + (area.height - size.height) / 2 : area.y;
  gtk_window_move(GTK_WINDOW(mWindow), left, top);
  std::lock_guard lock(mLock);
  // The mirror gets the intended rectangle at once; OnConfigure replaces it with what the window
  // manager really gave.
  mWindows[kDialogWindow].rect = {left, top, left + size.width, top + size.height};
}

// Makes the widget for one template entry, registers it in mWidgets, and then lets the Apply
// methods fill it from the mirror. What the template itself decides, such as alignment, wrapping
// and tab stops, is set here.
void GtkBackend::CreateControl(int id, const ControlTemplate& control) {
  const CRect rect = MapDialogRect({control.x, control.y, control.x + control.cx, control.y + control.cy});
  GtkWidget* widget = nullptr;
  GtkWidget* label = nullptr;
  switch (control.kind) {
    case ControlKind::Static:
      label = gtk_label_new(nullptr);
      gtk_label_set_xalign(GTK_LABEL(label), (control.style & kStyleRightAligned) ? 1.0f : 0.0f);
      gtk_label_set_yalign(GTK_LABEL(label), 0.0f);
      // Lines break at "\n"; a text that is still too wide ends in an ellipsis instead of widening the
      // dialog. A static without the no-wrap style also breaks its lines between words.
      if (control.style & kStyleNoWrap) {
        gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
      } else {
        gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
        gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
      }
      // ApplyVisible shows and hides the outer box, so the label inside must be shown once by
      // itself or a visible static would stay blank.
      gtk_widget_show(label);
      // The box around the label takes the input: links are statics that hear the mouse and keys.
      widget = gtk_event_box_new();
      // Gives the box a GdkWindow of its own, which OnLinkRealize needs to set a cursor for this
      // control alone. The style sheet makes its background transparent so that the dialog shows
      // through.
      gtk_event_box_set_visible_window(GTK_EVENT_BOX(widget), TRUE);
      gtk_container_add(GTK_CONTAINER(widget), label);
      gtk_widget_add_events(widget, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_ENTER_NOTIFY_MASK |
                                        GDK_LEAVE_NOTIFY_MASK | GDK_FOCUS_CHANGE_MASK);
      gtk_widget_set_can_focus(widget, (control.style & kStyleNotify) != 0);
      // A link without a tab stop takes the focus when clicked, but the keyboard passes it by.
      if (!(control.style & kStyleTabStop)) {
        g_signal_connect(widget, "focus", G_CALLBACK(+[](GtkWidget* link, GtkDirectionType, gpointer) {
                           // Returning FALSE alone would let GTK's default handler run next and
                           // take the focus. Stopping the emission prevents that, and the FALSE
                           // result sends the keyboard on to the next widget. A focus grab does
                           // not use this signal, so it still works.
                           g_signal_stop_emission_by_name(link, "focus");
                           return FALSE;
                         }),
                         nullptr);
      }
      // These handlers are connected for plain statics too. Whether a static acts as a link is
      // decided when the event arrives, by the events pointer in its mirrored state.
      g_signal_connect(widget, "enter-notify-event", G_CALLBACK(&GtkBackend::OnLinkCrossing), this);
      g_signal_connect(widget, "leave-notify-event", G_CALLBACK(&GtkBackend::OnLinkCrossing), this);
      g_signal_connect(widget, "button-press-event", G_CALLBACK(&GtkBackend::OnLinkButton), this);
      g_signal_connect(widget, "button-release-event", G_CALLBACK(&GtkBackend::OnLinkButton), this);
      g_signal_connect(widget, "focus-in-event", G_CALLBACK(&GtkBackend::OnLinkFocus), this);
      g_signal_connect(widget, "focus-out-event", G_CALLBACK(&GtkBackend::OnLinkFocus), this);
      // The cursor is set on the widget's GdkWindow, which does not exist until the widget is
      // realized.
      g_signal_connect_after(widget, "realize", G_CALLBACK(&GtkBackend::OnLinkRealize), this);
      break;
    case ControlKind::PushButton:
      widget = gtk_button_new_with_mnemonic("");
      break;
    case ControlKind::CheckBox:
      widget = gtk_check_button_new_with_mnemonic("");
      break;
    case ControlKind::RadioButton:
      // Every radio button joins the group of mRadioNone, so the dialog has one group, and
      // OnClicked relies on that when it clears the others.
      widget = gtk_radio_button_new_with_mnemonic_from_widget(GTK_RADIO_BUTTON(mRadioNone), "");
      break;
    case ControlKind::ProgressBar: {
      widget = gtk_progress_bar_new();
      // The bar fills its box, as a smooth bar with a border does.
      GtkCssProvider* css = gtk_css_provider_new();
      // A box 20 pixels high gives "min-height: 16px", and one of 5 pixels gives the lower limit
      // of 2. The height differs from bar to bar, so the rule goes to this widget's style context
      // and not into the shared sheet.
      const std::string rule = "progressbar trough, progressbar progress { min-height: " +
                               std::to_string(std::max(rect.Height() - 4, 2)) + "px; }";
      gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr);
      gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(css),
                                     GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
      // The style context holds its own reference, so the local one can go.
      g_object_unref(css);
      break;
    }
    case ControlKind::GroupBox:
      widget = gtk_frame_new(nullptr);
      gtk_frame_set_shadow_type(GTK_FRAME(widget), GTK_SHADOW_ETCHED_IN);
      break;
  }
  // Check boxes and radio buttons derive from GtkButton, so this covers all three button kinds.
  if (GTK_IS_BUTTON(widget)) {
    gtk_widget_set_can_focus(widget, (control.style & kStyleTabStop) != 0);
    g_signal_connect(widget, "clicked", G_CALLBACK(&GtkBackend::OnClicked), this);
  }
  {
    // The entry must be in the map before the Apply calls below, since they find the widget
    // through WidgetsOf and would otherwise return without doing anything.
    std::lock_guard lock(mLock);
    mWidgets[id] = {widget, label};
  }
  // This sets a position but no size, and the widget is still hidden; ApplyRect and ApplyVisible
  // supply the rest.
  gtk_layout_put(GTK_LAYOUT(mClient), widget, rect.left, rect.top);
  ApplyRect(id);
  ApplyText(id);
  ApplyEnabled(id);
  ApplyVisible(id);
  ApplyProgress(id);
}

// Destroying the window takes the widgets inside it along, but mRadioNone is outside it and needs
// its own release. The pointers are then cleared because the other methods take a null mWindow or
// mClient to mean that there is nothing to update. The mirror in mWindows is left as it is.
void GtkBackend::DestroyWindow() {
  if (mWindow) gtk_widget_destroy(mWindow);
  if (mRadioNone) g_object_unref(mRadioNone);
  mWindow = mClient = mHeaderBar = mCloseButton = mRadioNone = nullptr;
  std::lock_guard lock(mLock);
  mWidgets.clear();
}

// Like the other Apply methods, this takes a snapshot of the mirrored state and pushes one aspect
// of it to the widget. A control without a state or a widget is skipped, so a change made before
// BuildWindow stays in the mirror until the widget exists.
void GtkBackend::ApplyText(int control) {
  const std::optional<WindowState> c = Copy(control);
  const Widgets w = WidgetsOf(control);
  if (!c) return;
  if (control == kDialogWindow) {
    if (!mWindow) return;
    const std::string title = ToUtf8(c->text);
    gtk_window_set_title(GTK_WINDOW(mWindow), title.c_str());
    // The header bar draws its own title, while the window's title is what the desktop shows
    // elsewhere, for example in a task list; both are set to keep them equal.
    gtk_header_bar_set_title(GTK_HEADER_BAR(mHeaderBar), title.c_str());
    return;
  }
  if (!w.widget) return;
  switch (c->kind) {
    case ControlKind::Static: {
      const std::string text = ToUtf8(DisplayText(c->text));
      gtk_label_set_text(GTK_LABEL(w.label), text.c_str());
      ApplyLabelStyle(control);
      break;
    }
    case ControlKind::GroupBox: {
      const std::string text = ToUtf8(DisplayText(c->text));
      // A null label removes the label widget, so the frame's line runs on without a gap for an
      // empty text.
      gtk_frame_set_label(GTK_FRAME(w.widget), text.empty() ? nullptr : text.c_str());
      break;
    }
    case ControlKind::PushButton:
    case ControlKind::CheckBox:
    case ControlKind::RadioButton:
      gtk_button_set_label(GTK_BUTTON(w.widget), MnemonicText(c->text).c_str());
      gtk_button_set_use_underline(GTK_BUTTON(w.widget), TRUE);
      break;
    case ControlKind::ProgressBar:
      break;
  }
}

void GtkBackend::ApplyVisible(int control) {
  const std::optional<WindowState> c = Copy(control);
  if (GtkWidget* widget = WidgetsOf(control).widget; c && widget) gtk_widget_set_visible(widget, c->visible);
}

void GtkBackend::ApplyEnabled(int control) {
  const std::optional<WindowState> c = Copy(control);
  if (GtkWidget* widget = WidgetsOf(control).widget; c && widget)
    gtk_widget_set_sensitive(widget, c->enabled);
}

void GtkBackend::ApplyCheck(int control) {
  const std::optional<WindowState> c = Copy(control);
  GtkWidget* widget = WidgetsOf(control).widget;
  if (!c || !widget || !GTK_IS_TOGGLE_BUTTON(widget)) return;
  // A programmatic check is no click.
  mSettingState = true;
  // GTK does not let the active radio button of a group be switched off directly, so clearing one
  // means activating mRadioNone in its place.
  if (c->kind == ControlKind::RadioButton && !c->check) {
    // A button that is already off must be left alone: if A is checked and B is cleared,
    // activating mRadioNone for B would uncheck A as well.
    if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget)))
      gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(mRadioNone), TRUE);
  } else {
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget), c->check != 0);
  }
  // GTK emits "clicked" during gtk_toggle_button_set_active, also for a radio button that loses
  // its check. By this line OnClicked has already seen and ignored those signals, so real clicks
  // can count again.
  mSettingState = false;
}

void GtkBackend::ApplyProgress(int control) {
  const std::optional<WindowState> c = Copy(control);
  GtkWidget* widget = WidgetsOf(control).widget;
  if (!c || !widget || c->kind != ControlKind::ProgressBar) return;
  const int range = c->progressUpper - c->progressLower;
  // With a range of 0 to 200 and a position of 50 the fraction is 0.25. An empty or reversed range
  // shows an empty bar and avoids dividing by zero; the clamp handles positions outside the range.
  const double fraction = range > 0 ? static_cast<double>(c->progressPos - c->progressLower) / range : 0.0;
  gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(widget), std::clamp(fraction, 0.0, 1.0));
}

void GtkBackend::ApplyLabelStyle(int control) {
  const std::optional<WindowState> c = Copy(control);
  GtkWidget* label = WidgetsOf(control).label;
  if (!c || !label) return;
  // The list is built afresh and replaces the label's old one, so a style that has been switched
  // off disappears by not being added. Each insert hands its attribute to the list, and the label
  // keeps its own reference to the list.
  PangoAttrList* attributes = pango_attr_list_new();
  if (c->bold) pango_attr_list_insert(attributes, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
  if (c->underline) pango_attr_list_insert(attributes, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
  if (c->colour) {
    // Multiplying by 257 covers the full range exactly: 255 becomes 65535 and 0 stays 0, where a
    // factor of 256 would stop at 65280.
    constexpr int kScale = 257;  // 8 to 16 bits per channel
    pango_attr_list_insert(attributes,
                           pango_attr_foreground_new(static_cast<guint16>(c->colour->red * kScale),
                                                     static_cast<guint16>(c->colour->green * kScale),
                                                     static_cast<guint16>(c->colour->blue * kScale)));
  }
  gtk_label_set_attributes(GTK_LABEL(label), attributes);
  pango_attr_list_unref(attributes);
}

void GtkBackend::ApplyRect(int control) {
  const std::optional<WindowState> c = Copy(control);
  GtkWidget* widget = WidgetsOf(control).widget;
  if (!c || !widget || !mClient) return;
  gtk_layout_move(GTK_LAYOUT(mClient), widget, c->rect.left, c->rect.top);
  // GTK reads a size request of -1 as the widget's natural size, so empty and inverted rectangles
  // are raised to one pixel.
  gtk_widget_set_size_request(widget, std::max(c->rect.Width(), 1), std::max(c->rect.Height(), 1));
}

void GtkBackend::ApplyToolTip(int control) {
  const std::optional<WindowState> c = Copy(control);
  GtkWidget* widget = WidgetsOf(control).widget;
  if (!c || !widget) return;
  const std::string text = ToUtf8(c->toolTip);
  // A null text removes the tooltip, while an empty one comes from a mirror that has none set.
  gtk_widget_set_tooltip_text(widget, text.empty() ? nullptr : text.c_str());
}

void GtkBackend::ChangeDialogWindow(ZOrder order, WindowPos pos) {
  // The dialog hears of the change before the mirror or the window takes it, and even while there
  // is no window. The call is made without mLock, so the handler may call back into the backend.
  if (DialogEvents* events = Events()) events->OnWindowPosChanging(pos);
  if (!mWindow) return;
  {
    // The window keeps the template's size.
    std::lock_guard lock(mLock);
    // The no-size flag is added just to the copy used for the mirror; the tests below read the
    // caller's own flags.
    ApplyPos(mWindows[kDialogWindow], {pos.x, pos.y, pos.cx, pos.cy, pos.flags | kSwpNoSize});
  }
  if (!(pos.flags & kSwpNoMove)) gtk_window_move(GTK_WINDOW(mWindow), pos.x, pos.y);
  if (pos.flags & kSwpHideWindow) gtk_widget_hide(mWindow);
  if (pos.flags & kSwpShowWindow) gtk_window_present(GTK_WINDOW(mWindow));
  if (order == ZOrder::TopMost) gtk_window_set_keep_above(GTK_WINDOW(mWindow), TRUE);
  // Raising works on the GdkWindow, which is null until the window is realized. A window that has
  // yet to be shown is therefore not raised here.
  if (order != ZOrder::Unchanged && gtk_widget_get_realized(mWindow))
    gdk_window_raise(gtk_widget_get_window(mWindow));
}

void GtkBackend::ApplyIcon() {
  const std::shared_ptr<const Bitmap> icon = LoadBitmapResource(Icon());
  // The cast gives null both for an icon that failed to load and for a bitmap of another class,
  // and the window then keeps the icon it has. The shared pointer above holds the pixbuf while GTK
  // takes its own references.
  const auto* pixbuf = dynamic_cast<const PixbufBitmap*>(icon.get());
  if (!pixbuf || !mWindow) return;
  gtk_window_set_icon(GTK_WINDOW(mWindow), pixbuf->Pixbuf());
  gtk_window_set_default_icon(pixbuf->Pixbuf());  // the message boxes' too
}

void GtkBackend::ApplyFocus(int control) {
  // A hidden control takes no focus here: the toolkit would send keys to a widget without a window.
  if (GtkWidget* widget = Widget(control); widget && gtk_widget_get_visible(widget))
    gtk_widget_grab_focus(widget);
}

CSize GtkBackend::GetTextExtent(int control, std::u16string_view text) const {
  const std::optional<WindowState> c = Copy(control);
  GtkWidget* label = WidgetsOf(control).label;
  // Pango and the widgets belong to the UI thread, so other threads get an estimate: ten
  // characters come to ten base units across and one down. The same applies while the control has
  // no label.
  if (!OnUiThread() || !c || !label) return {static_cast<int>(text.size()) * mBaseUnitX, mBaseUnitY};
  const std::string shown = ToUtf8(DisplayText(text));
  PangoLayout* layout = gtk_widget_create_pango_layout(label, shown.c_str());
  // Bold letters are wider, so the weight must be part of the measurement. The layout has no width
  // limit, so lines break just at "\n" and the result is the unwrapped extent.
  if (c->bold) {
    PangoAttrList* attributes = pango_attr_list_new();
    pango_attr_list_insert(attributes, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
    pango_layout_set_attributes(layout, attributes);
    pango_attr_list_unref(attributes);
  }
  int width = 0;
  int height = 0;
  pango_layout_get_pixel_size(layout, &width, &height);
  g_object_unref(layout);
  return {width, height};
}

gboolean GtkBackend::OnDelete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* backend = static_cast<GtkBackend*>(self);
  // The pointer is read under the lock but called after it is released, since OnClose may well
  // come back into the backend.
  DialogEvents* events = nullptr;
  {
    std::lock_guard lock(backend->mLock);
    if (backend->mCloseEnabled) events = backend->mEvents;
  }
  if (events) events->OnClose();
  return TRUE;  // the window stays; only the dialog's end closes it
}

// Keys are offered in a fixed order: first to the dialog's PreTranslateMessage, then to the
// focused control, then to the Escape and Return rules. FALSE at the end passes the key to GTK,
// which handles Tab, mnemonics and activating a button. The handler runs before GTK's own, so a
// key consumed here does not reach the widgets.
gboolean GtkBackend::OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer self) {
  auto* backend = static_cast<GtkBackend*>(self);
  DialogEvents* events = backend->Events();
  if (!events) return FALSE;
  const std::uintptr_t key = VirtualKey(event->keyval);
  if (events->PreTranslateMessage({kWmKeyDown, key})) return TRUE;
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(backend->mWindow));
  const int focused = backend->ControlOfWidget(focus);
  if (const std::optional<WindowState> c = backend->Copy(focused);
      c && c->events && c->events->OnKeyDown(key))
    return TRUE;
  // The dialog's own keys: Escape cancels, Return presses OK unless a push button has the focus.
  if (key == kVkEscape) {
    events->OnCommand(kIdCancel);
    return TRUE;
  }
  // Check boxes and radio buttons are GtkButtons too, so the toggle test is what makes Return mean
  // OK on them. On a push button the key falls through and GTK presses that button.
  if (key == kVkReturn && !(focus && GTK_IS_BUTTON(focus) && !GTK_IS_TOGGLE_BUTTON(focus))) {
    events->OnCommand(kIdOk);
    return TRUE;
  }
  return FALSE;
}

// Keeps the mirrored rectangle in step when the user or the window manager moves the window. FALSE
// lets GTK's own handling of the event go on.
gboolean GtkBackend::OnConfigure(GtkWidget* widget, GdkEventConfigure*, gpointer self) {
  auto* backend = static_cast<GtkBackend*>(self);
  int x = 0, y = 0, width = 0, height = 0;
  gtk_window_get_position(GTK_WINDOW(widget), &x, &y);
  gtk_window_get_size(GTK_WINDOW(widget), &width, &height);
  std::lock_guard lock(backend->mLock);
  backend->mWindows[kDialogWindow].rect = {x, y, x + width, y + height};
  return FALSE;
}

void GtkBackend::OnClicked(GtkButton* button, gpointer self) {
  auto* backend = static_cast<GtkBackend*>(self);
  if (backend->mSettingState) return;
  const int id = backend->ControlOfWidget(GTK_WIDGET(button));
  // An id of -1 must stop here, because the mWindows[id] below would create an entry for it.
  if (id < 0) return;
  // GTK flips a toggle before this handler runs, so this is the new state, which the mirror then
  // copies.
  const bool active = GTK_IS_TOGGLE_BUTTON(button) && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(button));
  DialogEvents* events = nullptr;
  {
    std::lock_guard lock(backend->mLock);
    WindowState& control = backend->mWindows[id];
    if (control.kind == ControlKind::RadioButton) {
      if (!active) return;  // the button the group has just cleared
      // Every radio button is cleared, the clicked one included, so its own check has to be set
      // after this loop.
      for (auto& [other, c] : backend->mWindows)
        if (c.kind == ControlKind::RadioButton) c.check = 0;
    }
    if (control.kind == ControlKind::RadioButton || control.kind == ControlKind::CheckBox)
      control.check = active ? 1 : 0;
    events = backend->mEvents;
  }
  // The mirror is already up to date and the lock released, so OnCommand can read the new check
  // state or change controls.
  if (events) events->OnCommand(id);
}

gboolean GtkBackend::OnLinkCrossing(GtkWidget* widget, GdkEventCrossing* event, gpointer self) {
  auto* backend = static_cast<GtkBackend*>(self);
  if (const std::optional<WindowState> c = backend->Copy(backend->ControlOfWidget(widget)); c && c->events)
    c->events->OnMouseMove(event->type == GDK_ENTER_NOTIFY);
  return FALSE;
}

gboolean GtkBackend::OnLinkButton(GtkWidget* widget, GdkEventButton* event, gpointer self) {
  auto* backend = static_cast<GtkBackend*>(self);
  const std::optional<WindowState> c = backend->Copy(backend->ControlOfWidget(widget));
  // Other buttons, and statics that are not links, are passed on to GTK.
  if (!c || !c->events || event->button != GDK_BUTTON_PRIMARY) return FALSE;
  // A double click also sends a GDK_2BUTTON_PRESS after its second ordinary press. It matches
  // neither test, so each press is reported once.
  if (event->type == GDK_BUTTON_PRESS) c->events->OnLButtonDown();
  if (event->type == GDK_BUTTON_RELEASE) c->events->OnLButtonUp();
  return TRUE;
}

gboolean GtkBackend::OnLinkFocus(GtkWidget* widget, GdkEventFocus* event, gpointer self) {
  auto* backend = static_cast<GtkBackend*>(self);
  if (const std::optional<WindowState> c = backend->Copy(backend->ControlOfWidget(widget)); c && c->events) {
    if (event->in)
      c->events->OnSetFocus();
    else
      c->events->OnKillFocus();
  }
  return FALSE;
}

void GtkBackend::OnLinkRealize(GtkWidget* widget, gpointer self) {
  auto* backend = static_cast<GtkBackend*>(self);
  const std::optional<WindowState> c = backend->Copy(backend->ControlOfWidget(widget));
  if (!c || !c->handCursor) return;
  GdkCursor* hand = gdk_cursor_new_from_name(gtk_widget_get_display(widget), "pointer");
  if (!hand) return;  // no hand in the cursor theme: the normal cursor stays
  // The GdkWindow keeps its own reference to the cursor, so the local one is dropped afterwards.
  gdk_window_set_cursor(gtk_widget_get_window(widget), hand);
  g_object_unref(hand);
}

// A click as the pointer gives it: only a button that the screen shows and that takes input reports it.
bool GtkBackend::DeliverClick(int control) {
  GtkWidget* widget = WidgetsOf(control).widget;
  if (!widget || !GTK_IS_BUTTON(widget) || !gtk_widget_is_sensitive(widget) ||
      !gtk_widget_get_visible(widget))
    return false;
  // Emits "clicked" as the pointer would, so a check box or radio button really changes state and
  // OnClicked passes the command on. The true result says that the click was given, not what the
  // dialog did with it.
  gtk_button_clicked(GTK_BUTTON(widget));
  return true;
}

// The window manager's close request, as the close button gives it.
bool GtkBackend::DeliverClose() {
  // There is no GdkWindow before the window is realized, and no event can be addressed without
  // one.
  GdkWindow* window = mWindow ? gtk_widget_get_window(mWindow) : nullptr;
  if (!window) return false;
  GdkEvent* event = gdk_event_new(GDK_DELETE);
  // gdk_event_free releases the event's window, so the event must own a reference of its own.
  event->any.window = GDK_WINDOW(g_object_ref(window));
  event->any.send_event = TRUE;
  // GTK turns this into "delete-event" and OnDelete answers it. The result is true even when
  // closing is disabled and OnDelete drops the request.
  gtk_main_do_event(event);
  gdk_event_free(event);
  return true;
}

// A key pressed and released while the dialog's window has the keyboard.
bool GtkBackend::DeliverKey(std::uintptr_t key) {
  GdkWindow* window = mWindow ? gtk_widget_get_window(mWindow) : nullptr;
  if (!window) return false;
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(mWindow));
  for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->key.window = GDK_WINDOW(g_object_ref(window));
    event->key.send_event = TRUE;
    event->key.time = GDK_CURRENT_TIME;
    // The keysym goes back through VirtualKey in OnKeyPress, so 65 arrives there as 65 and the key
    // takes the same path as a typed one.
    event->key.keyval = KeyvalOf(key);
    // An event made by hand has no device, so it is given the seat's keyboard, as a real key press
    // would have.
    if (seat) gdk_event_set_device(event, gdk_seat_get_keyboard(seat));
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
  return true;
}

}  // namespace freshen
