// Message boxes as GTK message dialogs, and opening an address with the desktop's URL handler.
#include <gtk/gtk.h>

#include <cstdlib>

#include "linux/browser_start.h"
#include "linux/gtk_backend.h"
#include "platform/shell_result.h"
#include "test_hooks.h"
#include "text/convert.h"

namespace freshen {
namespace {

// A queued answer: the box's response, given once the box runs.
struct QueuedAnswer {
  // Counted as a reference of its own, so the box's memory stays valid if someone answers it
  // before the queued answer runs.
  GtkWidget* box;
  gint response;
};

gboolean GiveAnswer(gpointer data) {
  const auto* answer = static_cast<QueuedAnswer*>(data);
  // Ends the gtk_dialog_run that is waiting in RunMessageBox. Removing the source afterwards makes
  // the answer a single one and leads GLib to call FreeAnswer.
  gtk_dialog_response(GTK_DIALOG(answer->box), answer->response);
  return G_SOURCE_REMOVE;
}

void FreeAnswer(gpointer data) {
  auto* answer = static_cast<QueuedAnswer*>(data);
  g_object_unref(answer->box);
  delete answer;
}

gint ResponseOf(int answer) {
  switch (answer) {
    case kIdYes:
      return GTK_RESPONSE_YES;
    case kIdNo:
      return GTK_RESPONSE_NO;
    case kIdOk:
      return GTK_RESPONSE_OK;
    default:
      // An answer without a button here counts as closing the box, so RunMessageBox returns
      // DefaultAnswer for it.
      return GTK_RESPONSE_DELETE_EVENT;
  }
}

}  // namespace

int GtkBackend::RunMessageBox(bool owned, std::u16string_view text, std::u16string_view caption,
                              unsigned type) {
  // The box is recorded before it is built; a value in the result means that an answer is waiting
  // and the box will not need the user.
  const std::optional<int> queued = RecordMessageBox(owned, text, caption, type);
  GtkMessageType kind = GTK_MESSAGE_OTHER;  // no icon
  // The low four bits of the type choose the buttons and the next four the icon, so each is masked
  // out before comparing.
  switch (type & 0xF0) {
    case kMbIconWarning:
      kind = GTK_MESSAGE_WARNING;
      break;
    case kMbIconQuestion:
      kind = GTK_MESSAGE_QUESTION;
      break;
    case kMbIconError:
      kind = GTK_MESSAGE_ERROR;
      break;
    case kMbIconInformation:
      kind = GTK_MESSAGE_INFO;
      break;
    default:
      break;
  }
  const bool yesNo = (type & 0xF) == kMbYesNo;
  GtkWindow* parent = owned && mWindow ? GTK_WINDOW(mWindow) : nullptr;
  GtkWidget* box = gtk_message_dialog_new(
      parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), kind,
      yesNo ? GTK_BUTTONS_YES_NO : GTK_BUTTONS_OK, "%s", ToUtf8(text).c_str());
  gtk_window_set_title(GTK_WINDOW(box), ToUtf8(caption).c_str());
  gtk_window_set_position(GTK_WINDOW(box), parent ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
  // A box can open while another is running, so the outer one is remembered and put back when this
  // one ends.
  GtkWidget* outer = mMessageBox;
  mMessageBox = box;
  // gtk_dialog_run blocks in its own main loop, so the answer has to be queued before it starts.
  if (queued)
    g_idle_add_full(G_PRIORITY_DEFAULT, &GiveAnswer,
                    new QueuedAnswer{GTK_WIDGET(g_object_ref(box)), ResponseOf(*queued)}, &FreeAnswer);
  const gint response = gtk_dialog_run(GTK_DIALOG(box));
  mMessageBox = outer;
  gtk_widget_destroy(box);
  switch (response) {
    case GTK_RESPONSE_YES:
      return kIdYes;
    case GTK_RESPONSE_NO:
      return kIdNo;
    case GTK_RESPONSE_OK:
      return kIdOk;
    default:
      return DefaultAnswer(type);  // closed without an answer
  }
}

// The desktop's URL handler; a test build lets FRESHEN_TEST_URL_HANDLER name a program that takes
// its place. Only the UI thread may ask the toolkit: elsewhere no handler is found.
int GtkBackend::ShellOpen(std::u16string_view address) {
  // This comes before the thread check because starting a program needs nothing from the toolkit
  // and so works from any thread.
  if (const std::optional<std::string> handler = test_hooks::UrlHandler())
    return platform::StartUrlProgram(FromUtf8(*handler), address);
  if (!OnUiThread()) return platform::kShellNoAssociation;
  const std::string uri = ToUtf8(address);
  GError* error = nullptr;
  if (gtk_show_uri_on_window(mWindow ? GTK_WINDOW(mWindow) : nullptr, uri.c_str(), GDK_CURRENT_TIME, &error))
    return platform::kShellOpened;
  int code = platform::kShellNoAssociation;
  // Error codes have meaning just within their domain, so they are compared only for G_IO_ERROR.
  // Other failures keep the code for no association.
  if (error && error->domain == G_IO_ERROR) {
    if (error->code == G_IO_ERROR_NOT_FOUND) code = platform::kShellFileNotFound;
    if (error->code == G_IO_ERROR_PERMISSION_DENIED) code = platform::kShellAccessDenied;
  }
  if (error) g_error_free(error);
  return code;
}

}  // namespace freshen
