/*
 * Redirects the user's temporary folder just while the log starts, then reads the log by its
 * remembered path.
 */
#include "support/log_capture.h"

#include "log/log.h"
#include "support/file_bytes.h"
#include "text/convert.h"

namespace freshen::test {

LogCapture::LogCapture() {
  ScopedUserTempFolder folder(mRoot.Path());
  StartLog(u"LogCapture");
  mPath = ToUtf8(GetLog().FilePath());
}

std::string LogCapture::Text() const { return ReadFile(mPath); }

}  // namespace freshen::test
