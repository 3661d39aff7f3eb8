// The portable dialog template as the words of an extended dialog template (DLGTEMPLATEEX and its
// items) in the dialog font, 8 pt "MS Shell Dlg" unless the template says otherwise.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/dialog_template.h"

namespace freshen {

std::vector<std::uint8_t> BuildDialogTemplate(const DialogTemplate& dialog);

}  // namespace freshen
