#include "dialog/hyperlink.h"

namespace freshen {

void CHyperLink::SetWindowText(std::u16string_view text) {
  CWnd::SetWindowText(text);
  ShowWindow(SW_SHOW);
}

void CHyperLink::SetURL(std::u16string_view url) {
  {
    std::lock_guard lock(mLock);
    mUrl = url;
  }
  ShowWindow(SW_SHOW);
}

std::u16string CHyperLink::GetURL() const {
  std::lock_guard lock(mLock);
  return mUrl;
}

}  // namespace freshen
