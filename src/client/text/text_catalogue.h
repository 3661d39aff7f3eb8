// Every text the client shows to the user, in English, German and Japanese.
#pragma once

#include <cstdint>
#include <string>

namespace freshen {

// Identifies one text of the catalogue, 0 to 61.
using TextId = std::int32_t;

inline constexpr TextId TXT_UPDATE_AVAILABLE = 0;
inline constexpr TextId TXT_NO_UPDATE_NEEDED = 1;
inline constexpr TextId TXT_INSTALLATION_NOT_AVAILABLE = 2;
inline constexpr TextId TXT_DELETE_CACHE_FAILED = 3;
inline constexpr TextId TXT_OK = 4;
inline constexpr TextId TXT_INSTALL = 5;
inline constexpr TextId TXT_NOT_NOW = 6;
inline constexpr TextId TXT_DONT_NOTIFY_AGAIN = 7;
inline constexpr TextId TXT_UPDATE_IN_PROGRESS = 8;
inline constexpr TextId TXT_PREPARE_INSTALLATION = 9;
inline constexpr TextId TXT_UPDATE_SUCCEEDED = 10;
inline constexpr TextId TXT_INSTALLATION_SUCCEEDED = 11;
inline constexpr TextId TXT_UPDATE_FAILED = 12;
inline constexpr TextId TXT_INSTALLATION_FAILED = 13;
inline constexpr TextId TXT_CONNECTING_TO_SERVER = 14;
inline constexpr TextId TXT_DELETING_CACHE = 15;
inline constexpr TextId TXT_DOWNLOADING_FILE = 16;    // %s: file name
inline constexpr TextId TXT_DOWNLOAD_SUCCEEDED = 17;  // %s: file name
inline constexpr TextId TXT_DOWNLOAD_FAILED = 18;     // %s: file name
inline constexpr TextId TXT_STARTING_INSTALLATION = 19;
inline constexpr TextId TXT_COPYING_FILES = 20;
inline constexpr TextId TXT_UPDATING_FRESHEN = 21;
inline constexpr TextId TXT_DOWNLOAD_PROGRESS = 22;  // %s / %s: amount downloaded, total size
inline constexpr TextId TXT_PRODUCT_LABEL = 23;
inline constexpr TextId TXT_YOUR_VERSION_LABEL = 24;
inline constexpr TextId TXT_AVAILABLE_VERSION_LABEL = 25;
inline constexpr TextId TXT_END_FRESHEN_TITLE = 26;
inline constexpr TextId TXT_END_FRESHEN_QUESTION = 27;
inline constexpr TextId TXT_CANCEL_INSTALLATION_TITLE = 28;
inline constexpr TextId TXT_CANCEL_INSTALLATION_QUESTION = 29;
inline constexpr TextId TXT_SERVER_MAINTENANCE = 30;
inline constexpr TextId TXT_CANNOT_CONNECT = 31;
inline constexpr TextId TXT_ABORT = 32;
inline constexpr TextId TXT_VERSION_LABEL = 33;
inline constexpr TextId TXT_CLOSE = 34;
inline constexpr TextId TXT_EDITION_WORD_1 = 35;  // the edition words, in the build's list order
inline constexpr TextId TXT_EDITION_WORD_2 = 36;
inline constexpr TextId TXT_EDITION_WORD_3 = 37;
inline constexpr TextId TXT_EDITION_WORD_4 = 38;
inline constexpr TextId TXT_EDITION_WORD_5 = 39;
inline constexpr TextId TXT_EDITION = 40;
inline constexpr TextId TXT_EDITION_WORD_6 = 41;
inline constexpr TextId TXT_EDITION_WORD_7 = 42;
inline constexpr TextId TXT_SHOW_CHANGES = 43;
inline constexpr TextId TXT_IMPORTANT_HINT = 44;
inline constexpr TextId TXT_UPGRADE_ALSO_AVAILABLE = 45;
inline constexpr TextId TXT_UPGRADE_MORE_INFO = 46;
inline constexpr TextId TXT_PREPARE_UPDATE_CHECK = 47;
inline constexpr TextId TXT_GENERAL_ERROR = 48;
inline constexpr TextId TXT_USE_64_BIT = 49;
inline constexpr TextId TXT_FRESHEN_NAME = 50;
inline constexpr TextId TXT_END_OTHER_SESSION_QUESTION = 51;
inline constexpr TextId TXT_OTHER_INSTANCE_RUNNING = 52;
inline constexpr TextId TXT_CONNECTION_FAILED = 53;
inline constexpr TextId TXT_CONTINUE = 54;
inline constexpr TextId TXT_REMIND_LATER = 55;
inline constexpr TextId TXT_UPGRADE_AVAILABLE = 56;
inline constexpr TextId TXT_DONT_SHOW_NOTICE_AGAIN = 57;
inline constexpr TextId TXT_PRODUCT_MAJOR_VERSION = 58;  // %s: product title, %d: major version
inline constexpr TextId TXT_INSTALL_AND_REPLACE = 59;
inline constexpr TextId TXT_FRESHEN_WINDOW_TITLE = 60;
inline constexpr TextId TXT_UNKNOWN = 61;

inline constexpr TextId kTextCount = 62;

// The text of `id` in the language of the locale identifier `language`: 1031 German, 1041 Japanese,
// anything else English; 0 asks the system's default locale at each call. Unknown ids give the empty
// text. The reference stays valid for the whole run; callable from any thread.
const std::u16string& GetText(std::int32_t language, TextId id);

}  // namespace freshen
