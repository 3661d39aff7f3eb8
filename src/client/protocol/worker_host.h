// What the worker step asks of the window that runs it: the dialog implements it. Every call comes
// from the worker thread and does nothing once the window is gone; progress arrives as downloads go.
#pragma once

#include <cstdint>

#include "platform/download.h"

namespace freshen {

class WorkerHost : public DownloadCallback {
 public:
  // Hides the window and keeps it hidden for the rest of the run, whatever asks to show it.
  virtual void HideForGood() = 0;
  // The window's top-left corner on the screen; false when there is no window.
  virtual bool WindowOrigin(std::int32_t& left, std::int32_t& top) = 0;
};

}  // namespace freshen
