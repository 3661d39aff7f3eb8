/*
 * Holds the one backend that window calls go through, creating a headless one on demand.
 */
#include "framework/framework.h"

#include "framework/headless_backend.h"

namespace freshen {
namespace {

std::unique_ptr<WindowBackend>& Backend() {
  // Never deleted, so calls made during static destruction still work.
  static auto* const backend = new std::unique_ptr<WindowBackend>();
  return *backend;
}

}  // namespace

WindowBackend& CurrentWindowBackend() {
  auto& backend = Backend();
  if (!backend) backend = std::make_unique<HeadlessBackend>();
  return *backend;
}

void SetWindowBackend(std::unique_ptr<WindowBackend> backend) { Backend() = std::move(backend); }

}  // namespace freshen
