/*
 * Maps a result code to a flag and a catalogue text, then writes both to the settings in one call.
 */
#include "protocol/stored_outcome.h"

#include "info/registry_settings.h"
#include "protocol/check_result.h"
#include "text/text_catalogue.h"

namespace freshen {

void StoreCheckOutcome(const ProgramInfo& info, std::int32_t resultCode) {
  std::uint32_t flag = 0;
  TextId text = 0;
  switch (resultCode) {
    case UPDATE_AVAILABLE:
    // The only codes that set the flag; the others that store something explain themselves by text
    // alone.
    case UPDATE_AND_UPGRADE_AVAILABLE:
      flag = 1;
      text = TXT_UPDATE_AVAILABLE;
      break;
    case NO_WORKER_AVAILABLE:
    case SERVER_NOT_REACHED:
      text = TXT_SERVER_MAINTENANCE;
      break;
    case NO_INTERNET_CONNECTION:
      text = TXT_CONNECTION_FAILED;
      break;
    case SERVER_ERROR:
      text = TXT_GENERAL_ERROR;
      break;
    // A major upgrade on its own is stored as no update needed, with the flag at 0.
    case UPGRADE_AVAILABLE:
      text = TXT_NO_UPDATE_NEEDED;
      break;
    default:
      // Codes such as NO_UPDATE leave here, so whatever an earlier check stored stays in place.
      return;
  }
  // A language of 0 gives the system's default language.
  WriteUpdateResult(info, flag, GetText(info.Language, text));
}

}  // namespace freshen
