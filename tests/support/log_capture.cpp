#include "support/log_capture.h"

#include <fstream>
#include <sstream>

#include "log/log.h"
#include "text/convert.h"

namespace freshen::test {

LogCapture::LogCapture() {
  ScopedEnv cache("XDG_CACHE_HOME", mRoot.Path());
  StartLog(u"LogCapture");
  mPath = ToUtf8(GetLog().FilePath());
}

std::string LogCapture::Text() const {
  std::ifstream in(mPath, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

}  // namespace freshen::test
