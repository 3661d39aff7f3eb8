/*
 * Joins one named version string across the translations of a file, telling a string that no
 * translation has from one that is present but empty.
 */
#include "info/version_sources.h"
#include "platform/version_strings.h"

namespace freshen {

bool QueryVersionString(const std::u16string& path, std::u16string_view name, std::u16string& text) {
  text.clear();
  platform::VersionResource resource;
  if (!platform::ReadVersionStrings(path, resource)) return false;
  bool found = false;
  for (std::size_t index = 0; index < resource.Translations.size(); ++index) {
    // With three translations and "Foo" in the second alone, the text is " / Foo / ".
    if (index > 0) text += u" / ";
    if (const std::u16string* value = resource.Translations[index].Find(name)) {
      text += *value;
      found = true;
    }
  }
  // Without any match the separators alone are no value.
  if (!found) text.clear();
  return found;
}

}  // namespace freshen
