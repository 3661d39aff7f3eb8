// A static text of the dialog that links to an address.
#pragma once

#include <mutex>
#include <string>

#include "platform/framework.h"

namespace freshen {

class CHyperLink : public CWnd {
 public:
  using CWnd::CWnd;
  // Setting the text or the address shows the link.
  void SetWindowText(std::u16string_view text) override;
  void SetURL(std::u16string_view url);
  std::u16string GetURL() const;

 private:
  mutable std::mutex mLock;
  std::u16string mUrl;
};

}  // namespace freshen
