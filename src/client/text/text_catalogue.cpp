/*
 * Maps a text id and a locale identifier to a user-visible string. The literals stand in a
 * constant table whose row number is the id; the first lookup with a valid id copies them into a
 * table of string objects, which later lookups share and only read. GetText checks the id, settles
 * the language, then picks one of three columns, with English as the fallback. A new text needs
 * its constant, its row at the same position and a higher kTextCount. Where a text has
 * placeholders, its three languages carry the same ones in the same order, so one argument list
 * fits them all.
 */
#include "text/text_catalogue.h"

#include <array>
#include <iterator>

#include "build_settings.h"
#include "platform/locale.h"

namespace freshen {
namespace {

// The whole identifier is compared, not just its language part: 3079, German as used in Austria,
// does not match and gets the English text.
constexpr std::int32_t kGermanLocale = 1031;
constexpr std::int32_t kJapaneseLocale = 1041;

// One row of the catalogue. The rows are filled by position, so swapping two members here would
// swap two languages in the whole table without an error from the compiler. The pointers must not
// be null, since each one is later turned into a std::u16string, which needs a terminated text.
struct Entry {
  const char16_t* english;
  const char16_t* german;
  const char16_t* japanese;
};

// For words that read alike in each language: one pointer fills the three columns. The edition
// words come from the build settings and must be constant expressions, as kTexts is constexpr.
// Their ids are not contiguous: 35 to 39 take list positions 0 to 4, 40 is the word "Edition"
// itself, and 41 and 42 take positions 5 and 6.
constexpr Entry Same(const char16_t* text) { return {text, text, text}; }

// clang-format off
constexpr Entry kTexts[] = {
    // 0 TXT_UPDATE_AVAILABLE
    {u"A more up-to-date program version is available. Would you like to install it now? Please close all programs before starting the installation!",
     u"Eine aktuellere Programmversion ist verfügbar. Möchten Sie diese jetzt installieren?\nBitte schließen Sie alle Programme vor dem Ausführen der Installation!",
     u"お使いの製品のアップデートが利用可能です。今すぐインストールしますか？ インストールする際はすべての他のソフトウェアを終了してください。"},
    // 1 TXT_NO_UPDATE_NEEDED
    {u"You already have the most recent version.",
     u"Es wird keine Aktualisierung benötigt, die aktuellste Version ist bereits installiert.",
     u"現在お使いのバージョンは、最新です。"},
    // 2 TXT_INSTALLATION_NOT_AVAILABLE
    {u"The installation is currently not availible.",
     u"Die Installation steht zur Zeit leider nicht zur verfügung.",
     u"インストールは現在利用できません。"},
    // 3 TXT_DELETE_CACHE_FAILED
    {u"Failed to delete cache directory!",
     u"Das temporäre Verzeichnis konnte nicht gelöscht werden!",
     u"一時フォルダーの削除に失敗しました。"},
    // 4 TXT_OK
    {u"OK",
     u"OK",
     u"OK"},
    // 5 TXT_INSTALL
    {u"Install",
     u"Installieren",
     u"インストール"},
    // 6 TXT_NOT_NOW
    {u"Not now",
     u"Jetzt nicht",
     u"後で"},
    // 7 TXT_DONT_NOTIFY_AGAIN
    {u"Don’t notify me about this update again.",
     u"Diese Aktualisierung nicht mehr anzeigen.",
     u"アップデートについて再度通知しない"},
    // 8 TXT_UPDATE_IN_PROGRESS
    {u"Update in progress...",
     u"Führe Aktualisierung durch...",
     u"アップデート中..."},
    // 9 TXT_PREPARE_INSTALLATION
    {u"Prepare installation...",
     u"Bereite Installation vor...",
     u"インストールの準備中..."},
    // 10 TXT_UPDATE_SUCCEEDED
    {u"Update installed successfully!",
     u"Die Aktualisierung war erfolgreich!",
     u"正常にアップデートされました。"},
    // 11 TXT_INSTALLATION_SUCCEEDED
    {u"Program installed successfully!",
     u"Die Installation war erfolgreich!",
     u"プログラムが正常にインストールされました。"},
    // 12 TXT_UPDATE_FAILED
    {u"Update has failed to complete!",
     u"Die Aktualisierung ist fehlgeschlagen!",
     u"アップデートが完了しませんでした。"},
    // 13 TXT_INSTALLATION_FAILED
    {u"Program installation has failed!",
     u"Die Installation ist fehlgeschlagen!",
     u"プログラムのインストールに失敗しました。"},
    // 14 TXT_CONNECTING_TO_SERVER
    {u"Connecting to server... ",
     u"Verbinde mit dem Server... ",
     u"サーバーに接続しています... "},
    // 15 TXT_DELETING_CACHE
    {u"Deleting\tcache directory...",
     u"Lösche temporäres Verzeichnis...",
     u"一時フォルダを削除しています..."},
    // 16 TXT_DOWNLOADING_FILE
    {u"Downloading file \"%s\"...",
     u"Herunterladen der Datei \"%s\"...",
     u"ファイル \"%s\" をダウンロードしています..."},
    // 17 TXT_DOWNLOAD_SUCCEEDED
    {u"Downloading file \"%s\" succeeded",
     u"Datei \"%s\" wurde erfolgreich heruntergeladen",
     u"ファイル \"%s\" のダウンロードに成功しました。"},
    // 18 TXT_DOWNLOAD_FAILED
    {u"Downloading \"%s\" has failed!",
     u"Datei \"%s\" konnte nicht erfolgreich heruntergeladen werde!",
     u"\"%s\" のダウンロードに失敗しました"},
    // 19 TXT_STARTING_INSTALLATION
    {u"Starting installation...",
     u"Starte Installation...",
     u"インストールの開始しています..."},
    // 20 TXT_COPYING_FILES
    {u"Copying new files...",
     u"Kopiere neue Dateien...",
     u"新規ファイルをコピーしています..."},
    // 21 TXT_UPDATING_FRESHEN
    {u"Updating \"Tessik Freshen\"...",
     u"Aktualisiere \"Tessik Freshen\"...",
     u"アップデート中 \"Tessik Freshen\"..."},
    // 22 TXT_DOWNLOAD_PROGRESS
    {u"%s / %s",
     u"%s / %s",
     u"%s / %s"},
    // 23 TXT_PRODUCT_LABEL
    {u"Product:",
     u"Produkt:",
     u"製品名:"},
    // 24 TXT_YOUR_VERSION_LABEL
    {u"Your version:",
     u"Ihre Version:",
     u"お使いのバージョン:"},
    // 25 TXT_AVAILABLE_VERSION_LABEL
    {u"Available version:",
     u"Verfügbare Version:",
     u"利用可能なバージョン:"},
    // 26 TXT_END_FRESHEN_TITLE
    {u"End Tessik Freshen",
     u"Tessik Freshen beenden",
     u"自動更新の終了"},
    // 27 TXT_END_FRESHEN_QUESTION
    {u"Do you really want to end Tessik Freshen?",
     u"Wollen Sie Tessik Freshen wirklich beenden?",
     u"自動更新プログラムを終了してもよろしいですか？"},
    // 28 TXT_CANCEL_INSTALLATION_TITLE
    {u"cancel installation",
     u"Installation abbrechen",
     u"インストールをキャンセル"},
    // 29 TXT_CANCEL_INSTALLATION_QUESTION
    {u"Are you sure you want to cancel the installation?",
     u"Sind Sie sicher, dass Sie die Installation abbrechen wollen?",
     u"インストールをキャンセルしてもよろしいですか？"},
    // 30 TXT_SERVER_MAINTENANCE
    {u"Server is temporarily unavailable during maintenance.",
     u"Server aufgrund von Wartungsarbeiten zeitweise nicht verfügbar.",
     u"サーバーはメンテナンス中により一時的に利用できません。"},
    // 31 TXT_CANNOT_CONNECT
    {u"Cannot connect to server!",
     u"Konnte keine Verbindung zum Server aufbauen!",
     u"サーバーに接続できませんでした。"},
    // 32 TXT_ABORT
    {u"Abort",
     u"Abbrechen",
     u"中止"},
    // 33 TXT_VERSION_LABEL
    {u"Version:",
     u"Version:",
     u"バージョン:"},
    // 34 TXT_CLOSE
    {u"Close",
     u"Schließen",
     u"閉じる"},
    // 35 TXT_EDITION_WORD_1
    Same(build::kEditionWords[0]),
    // 36 TXT_EDITION_WORD_2
    Same(build::kEditionWords[1]),
    // 37 TXT_EDITION_WORD_3
    Same(build::kEditionWords[2]),
    // 38 TXT_EDITION_WORD_4
    Same(build::kEditionWords[3]),
    // 39 TXT_EDITION_WORD_5
    Same(build::kEditionWords[4]),
    // 40 TXT_EDITION
    {u"Edition",
     u"Edition",
     u"Edition"},
    // 41 TXT_EDITION_WORD_6
    Same(build::kEditionWords[5]),
    // 42 TXT_EDITION_WORD_7
    Same(build::kEditionWords[6]),
    // 43 TXT_SHOW_CHANGES
    {u"Show changes in the new version",
     u"Änderungen in der neuen Version anzeigen",
     u"新しいバージョンでの変更"},
    // 44 TXT_IMPORTANT_HINT
    {u"Important hint:",
     u"Wichtiger Hinweis:",
     u"重要なヒント:"},
    // 45 TXT_UPGRADE_ALSO_AVAILABLE
    {u"There is also a product upgrade available.\nThis may be subject to a fee.",
     u"Es ist außerdem ein Produktupgrade verfügbar.\nDieses kann für Sie kostenpflichtig sein.",
     u"製品のアップグレードも利用可能です。\nこれは、有料となる可能性があります。"},
    // 46 TXT_UPGRADE_MORE_INFO
    {u"More information about the upgrade",
     u"Mehr Informationen zum Upgrade anzeigen",
     u"アップグレードの詳細について"},
    // 47 TXT_PREPARE_UPDATE_CHECK
    {u"Prepare update check ...",
     u"Bereite Updatecheck vor ...",
     u"アップデート確認の準備 ..."},
    // 48 TXT_GENERAL_ERROR
    {u"Tessik Freshen has encountered an error. Please contact the support.",
     u"Tessik Freshen hat einen Fehler festgestellt, bitte kontaktieren Sie unseren Kundenservice.",
     u"自動更新プログラムにエラーが発生しました。サポートまでお問い合わせください。"},
    // 49 TXT_USE_64_BIT
    {u"Please use the 64 bit application.",
     u"Bitte benutzen Sie die 64 Bit Version.",
     u"64ビット版を使用してください。"},
    // 50 TXT_FRESHEN_NAME
    {u"Tessik Freshen",
     u"Tessik Freshen",
     u"自動更新プログラム"},
    // 51 TXT_END_OTHER_SESSION_QUESTION
    {u"Another Tessik Freshen session is active. Do you want to end this active session automatically?",
     u"Es läuft bereits eine Instance des Tessik Freshen. Soll diese geschlossen werden?",
     u"別の自動更新プログラムが実行されています。自動的に実行中の自動更新プログラムを終了しますか？"},
    // 52 TXT_OTHER_INSTANCE_RUNNING
    {u"An other instance of the Tessik Freshen is still running.",
     u"Es läuft bereits eine Instance des Tessik Freshen.",
     u"別の自動更新プログラムが実行中です。"},
    // 53 TXT_CONNECTION_FAILED
    {u"Connection to server failed. Please check your internet connection.",
     u"Es konnte keine Verbindung zum Server aufgebaut werden. Bitte überprüfen Sie ihre Internetverbindung.",
     u"サーバーへの接続に失敗しました。インターネット接続を確認してください。"},
    // 54 TXT_CONTINUE
    {u"Continue",
     u"Weiter",
     u"続行"},
    // 55 TXT_REMIND_LATER
    {u"Remind me again later ",
     u"Später erneut erinnern",
     u"後で表示する"},
    // 56 TXT_UPGRADE_AVAILABLE
    {u"An upgrade for your product is available which may attract a fee. Would you like to install now?",
     u"Es ist ein möglicherweise kostenpflichtiges Upgrade für Ihr Produkt verfügbar.\nMöchten Sie es jetzt installieren?",
     u"ご使用の製品をアップグレードすると、料金が発生する可能性があります。今すぐアップグレードしますか？"},
    // 57 TXT_DONT_SHOW_NOTICE_AGAIN
    {u"Do not show this notice again",
     u"Diesen Hinweis nicht mehr anzeigen",
     u"この通知を表示しない"},
    // 58 TXT_PRODUCT_MAJOR_VERSION
    {u"%s - version %d",
     u"%s - Version %d",
     u"%s - バージョン %d"},
    // 59 TXT_INSTALL_AND_REPLACE
    {u"Install and replace the current version",
     u"Installieren und aktuelle Version ersetzen",
     u"インストールして現在のバージョンを置き換える"},
    // 60 TXT_FRESHEN_WINDOW_TITLE
    {u"Tessik Freshen",
     u"Tessik Freshen",
     u"自動更新プログラム"},
    // 61 TXT_UNKNOWN
    {u"Unknown",
     u"Unbekannt",
     u"不明"},
};
// clang-format on
static_assert(std::size(kTexts) == kTextCount);

using Table = std::array<std::array<std::u16string, 3>, kTextCount>;

// Built once and never destroyed: threads may still look texts up while the process ends.
const Table& Texts() {
  // The initialiser of a function-local static runs once, even when several threads arrive
  // together: one builds the table and the others wait for it. Afterwards the table is only read,
  // so lookups need no lock. Because it is built on first use from constant data, it can also
  // serve callers that run during static initialisation.
  static const Table* const table = [] {
    auto* built = new Table();
    // The row number becomes the id, so the order of kTexts is what ties a constant to its text.
    // The static_assert above compares only the number of rows; two exchanged rows would still
    // compile and show the wrong texts. The inner order, 0 English, 1 German, 2 Japanese, is the
    // one GetText relies on.
    for (std::size_t id = 0; id < built->size(); ++id) {
      (*built)[id] = {kTexts[id].english, kTexts[id].german, kTexts[id].japanese};
    }
    // Returned as a pointer to const, so nothing can change a string after callers have taken
    // references to it.
    return built;
  }();
  return *table;
}

}  // namespace

const std::u16string& GetText(std::int32_t language, TextId id) {
  // A heap object that stays alive like the table, so the reference handed out for an unknown id
  // is as lasting as that of a real text.
  static const std::u16string* const empty = new std::u16string();
  // The id is signed, so both ends need a test: without the first, -1 would turn into a huge index
  // in the cast below. With 62 texts, 61 is the last id accepted. An unknown id returns here
  // before the locale is asked for or the table is built.
  if (id < 0 || id >= kTextCount) return *empty;
  // Changes only the local copy and remembers nothing, so a caller that passes 0 follows whatever
  // the platform reports at that moment. The result goes through the same comparisons as an
  // explicit language.
  if (language == 0) language = platform::GetSystemDefaultLocaleId();
  // Bound by reference, so no string is copied and the result points into the lasting table, not
  // at a local.
  const auto& texts = Texts()[static_cast<std::size_t>(id)];
  // For example, language 1031 with id 5 reaches row 5, column 1, and returns "Installieren"; with
  // 1041 the same row gives column 2.
  if (language == kGermanLocale) return texts[1];
  if (language == kJapaneseLocale) return texts[2];
  // Also the answer for a locale without a column of its own: 1036, French, ends up here and gets
  // "Install" for id 5.
  return texts[0];
}

}  // namespace freshen
