// The dialog's template 103: 360 by 184 dialog units of the 8-point dialog font, and its controls.
#pragma once

#include "platform/dialog_template.h"

namespace freshen {

DialogTemplate FreshenDialogTemplate();

}  // namespace freshen
