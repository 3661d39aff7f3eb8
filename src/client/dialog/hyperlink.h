// A static text of the dialog turned into a web link: coloured, underlined, a hand cursor and a
// tooltip with the address; a click or the space bar opens the address in the browser.
#pragma once

#include <mutex>
#include <string>

#include "framework/framework.h"

namespace freshen {

class CHyperLink : public CWnd, private ControlEvents {
 public:
  // Style flags.
  static constexpr unsigned kUnderline = 1;
  static constexpr unsigned kHoverColour = 2;
  static constexpr unsigned kFitSize = 4;
  static constexpr unsigned kOpenOnButtonDown = 8;
  static constexpr unsigned kFocusOnClick = 16;
  static constexpr unsigned kNoHandCursor = 32;
  static constexpr unsigned kNoFocusColour = 64;

  // Shared by all links.
  static constexpr Colour kLinkColour = Rgb(0, 0, 255);
  static constexpr Colour kFocusColour = Rgb(0, 128, 128);
  static constexpr Colour kVisitedColour = Rgb(128, 0, 128);
  static constexpr Colour kHoverColourValue = Rgb(255, 0, 0);

  using CWnd::CWnd;

  // Binds the dialog's static control: link font, fitted size, hand cursor, tooltip. UI thread.
  void SubclassDlgItem();
  // Setting the text or the address shows the link; both fit its size to the text.
  void SetWndText(std::u16string_view text) override;
  void SetURL(std::u16string_view url);
  std::u16string GetURL() const;
  bool IsVisited() const;
  // The colour the text has now.
  Colour TextColour() const;

  // Opens the address: the desktop's handler first, then the browser command. A shell result code,
  // greater than 32 on success.
  static int GotoURL(std::u16string_view url, int showCommand);
  // The warning box for an address that could not be opened; `owner` may be null.
  static void ReportError(const CWnd* owner, int code);

 private:
  void OnMouseMove(bool inside) override;
  void OnLButtonDown() override;
  void OnLButtonUp() override;
  bool OnKeyDown(std::uintptr_t key) override;
  void OnSetFocus() override;
  void OnKillFocus() override;

  void FitSize();
  void Redraw();
  void OpenLink();

  mutable std::mutex mLock;  // the address and the flags, read by other threads
  bool mArmed = false;
  bool mHovering = false;
  bool mVisited = false;
  unsigned mStyle = kUnderline | kFitSize | kFocusOnClick;
  std::u16string mUrl;
};

}  // namespace freshen
