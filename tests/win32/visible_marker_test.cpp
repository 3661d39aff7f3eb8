#include "platform/visible_marker.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <string>

#include "text/convert.h"
#include "win32/wide_string.h"

namespace freshen {
namespace {

using platform::MarkerResult;

// A name of this test process's own, so that no other process holds it.
std::u16string OwnName(const char* what) {
  return FromUtf8(std::string(what) + " " + std::to_string(GetCurrentProcessId()) + " is visible");
}

TEST(VisibleMarkerTest, IsANamedEventThatStaysAndIsNeverSignalled) {
  const std::u16string name = OwnName("Sample Tool");
  EXPECT_FALSE(platform::VisibleMarkerExists(name));
  EXPECT_EQ(platform::CreateVisibleMarker(name), MarkerResult::Created);
  EXPECT_TRUE(platform::VisibleMarkerExists(name));
  EXPECT_EQ(platform::CreateVisibleMarker(name), MarkerResult::AlreadyExists);
  EXPECT_TRUE(platform::VisibleMarkerExists(name));

  // What the calling product sees: a manual-reset event of that name that nobody signals.
  const HANDLE event = OpenEventW(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, platform::Wide(name).c_str());
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  ASSERT_TRUE(SetEvent(event));
  EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_OBJECT_0)) << "manual reset";
  CloseHandle(event);
  EXPECT_TRUE(platform::VisibleMarkerExists(name)) << "the client's own handle keeps it";
}

TEST(VisibleMarkerTest, NamesTheSystemCannotTakeFail) {
  const std::u16string taken = OwnName("Mutex");
  const HANDLE mutex = CreateMutexW(nullptr, FALSE, platform::Wide(taken).c_str());
  ASSERT_NE(mutex, nullptr);
  const struct {
    const char* name;
    std::u16string marker;
  } cases[] = {
      {"another kind of object", taken},
      {"an unknown namespace", u"NoSuchSpace\\" + OwnName("Tool")},
      {"empty", u""},
      {"a NUL inside", OwnName("Tool") + u'\0' + u"tail"},
      {"too long", std::u16string(40000, u'x')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::CreateVisibleMarker(c.marker), MarkerResult::Failed);
    EXPECT_FALSE(platform::VisibleMarkerExists(c.marker));
  }
  // The part before a NUL names no marker of its own either.
  EXPECT_FALSE(platform::VisibleMarkerExists(OwnName("Tool")));
  CloseHandle(mutex);
}

}  // namespace
}  // namespace freshen
