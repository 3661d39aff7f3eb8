/*
 * Defines the dialog state that other threads can reach.
 */
#include "dialog/dialog.h"

namespace freshen {

std::atomic<Dialog*> gDialog{nullptr};
// Starting at 0 hides the window; OnInitDialog stores 1 for runs that are not silent.
std::atomic<std::int32_t> gDialogMayShow{0};

}  // namespace freshen
