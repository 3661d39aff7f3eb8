/*
 * Holds one request's answer for reading in pieces: after Clear, SetStatus marks it answered and
 * each Read goes on where the last one stopped.
 */
#include "text/answer_body.h"

#include <algorithm>
#include <cstring>

namespace freshen {

void AnswerBody::Clear() {
  mBytes.clear();
  mReadPosition = 0;
  mAnswered = false;
}

void AnswerBody::SetStatus(std::uint32_t status) {
  mStatus = status;
  mAnswered = status > 0;
}

// mAnswered decides, because Clear leaves the old number in mStatus.
bool AnswerBody::Status(std::uint32_t& status) const {
  if (!mAnswered) return false;
  status = mStatus;
  return true;
}

std::size_t AnswerBody::Read(char* buffer, std::size_t size) {
  const std::size_t count = std::min(size, mBytes.size() - mReadPosition);
  std::memcpy(buffer, mBytes.data() + mReadPosition, count);
  mReadPosition += count;
  return count;
}

}  // namespace freshen
