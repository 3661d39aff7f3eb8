// Whether a font draws text as glyphs: each character drawn alone, as a static control draws it (the
// system's text output, which falls back to the linked fonts), compared with what the font draws for a
// character no font has (the box of a missing glyph).
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace freshen::test {

// The characters of `text` (blanks aside) that `font` draws as the missing-glyph box or not at all.
std::u16string UndrawnCharacters(HFONT font, std::u16string_view text);

// The name of the face the system chose for `font`.
std::u16string ChosenFace(HFONT font);

}  // namespace freshen::test
