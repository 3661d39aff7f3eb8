// The body and status of an HTTP answer as the Internet layer gathers them: the body kept whole up to
// a size limit, then read out in order. One request's; not shared between threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace freshen {

class AnswerBody {
 public:
  explicit AnswerBody(std::uint64_t maxBytes) : mMaxBytes(maxBytes) {}

  // Forgets the body, the status and what was read, before a request is sent (again).
  void Clear();
  // Whether that many more bytes stay within the limit.
  bool Fits(std::uint64_t bytes) const { return bytes <= mMaxBytes - mBytes.size(); }
  void Append(std::string_view bytes) { mBytes.append(bytes); }
  // Drops the body of a request that failed; the status stays unanswered.
  void Drop() { mBytes.clear(); }

  // The answer's status; a status of 0 leaves the request unanswered.
  void SetStatus(std::uint32_t status);
  bool Status(std::uint32_t& status) const;

  // Copies up to size bytes of the body not read yet; 0 at its end.
  std::size_t Read(char* buffer, std::size_t size);

 private:
  std::uint64_t mMaxBytes;
  std::string mBytes;
  std::size_t mReadPosition = 0;
  std::uint32_t mStatus = 0;
  bool mAnswered = false;
};

}  // namespace freshen
