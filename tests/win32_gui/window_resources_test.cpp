// The executable's dialog resources: dialog 103 is the portable template's layout, control for
// control; icon 128 and banner 130 are the Linux build's pictures; bitmap files are read only when
// every part of them lies within the file.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "build_settings.h"
#include "dialog/dialog_resources.h"
#include "dialog/dialog_template.h"
#include "platform/embedded_resources.h"
#include "text/ascii_case.h"
#include "win32/window_backend.h"
#include "win32/window_template.h"

namespace freshen {
namespace {

// An extended dialog template read back field by field; classes as ordinals ("#128") where the
// template names a predefined class by name or by ordinal, other class names in lower case.
struct ParsedItem {
  // The defaulted comparison covers each field here. Help ids are read past and not stored, so a
  // difference in them goes unnoticed.
  std::uint32_t exStyle = 0, style = 0, id = 0;
  std::int16_t x = 0, y = 0, cx = 0, cy = 0;
  std::u16string windowClass, text;
  bool operator==(const ParsedItem&) const = default;
};
struct ParsedDialog {
  std::uint32_t exStyle = 0, style = 0;
  std::int16_t x = 0, y = 0, cx = 0, cy = 0;
  std::u16string menu, windowClass, caption, face;
  // The template stores italic and character set as two neighbouring bytes. They are read as one
  // word, with italic in the low byte, since the test only compares them.
  std::uint16_t points = 0, weight = 0, italicAndCharset = 0;
  std::vector<ParsedItem> items;
  bool operator==(const ParsedDialog&) const = default;
};

// Cuts each UTF-16 unit down to one char, which keeps ASCII intact and is meant only for failure
// messages.
std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// GoogleTest finds this by the argument's type and uses it in failure messages, so it must stay in
// the type's namespace. The number base sticks to the stream, hence the return to decimal after
// the hex fields.
void PrintTo(const ParsedItem& item, std::ostream* out) {
  *out << "{id " << item.id << ", style 0x" << std::hex << item.style << ", ex 0x" << item.exStyle << std::dec
       << ", " << item.x << "," << item.y << " " << item.cx << "x" << item.cy << ", class \"" << Narrow(item.windowClass)
       << "\", text \"" << Narrow(item.text) << "\"}";
}

// Gives only the number of controls, as the test compares the controls one by one before it
// compares whole dialogs.
void PrintTo(const ParsedDialog& dialog, std::ostream* out) {
  *out << "{style 0x" << std::hex << dialog.style << ", ex 0x" << dialog.exStyle << std::dec << ", " << dialog.x
       << "," << dialog.y << " " << dialog.cx << "x" << dialog.cy << ", menu \"" << Narrow(dialog.menu)
       << "\", class \"" << Narrow(dialog.windowClass) << "\", caption \"" << Narrow(dialog.caption) << "\", font "
       << dialog.points << " " << dialog.weight << " 0x" << std::hex << dialog.italicAndCharset << std::dec << " \""
       << Narrow(dialog.face) << "\", " << dialog.items.size() << " controls}";
}

// A cursor over the template's bytes. A read past the end sets a lasting flag and yields zero, so
// callers can read a run of fields and check Bad once afterwards.
class TemplateReader {
 public:
  explicit TemplateReader(std::span<const std::uint8_t> bytes) : mBytes(bytes) {}
  template <typename T>
  T Read() {
    T value{};
    // A failed read leaves the position where it was: at offset 10 of 12 bytes, a four-byte read
    // would need 14 and is refused, though a two-byte one would still succeed.
    if (mAt + sizeof value > mBytes.size()) {
      mBad = true;
      return value;
    }
    // Copied rather than read through a cast pointer, because a field need not lie at an address
    // aligned for its type.
    std::memcpy(&value, mBytes.data() + mAt, sizeof value);
    mAt += sizeof value;
    return value;
  }
  std::u16string Text() {
    std::u16string text;
    // A read past the end also returns zero, so text without its terminator ends the loop too and
    // leaves the reader marked bad.
    for (char16_t c = Read<char16_t>(); c != 0 && !mBad; c = Read<char16_t>()) text += c;
    return text;
  }
  // The first word decides the form: 0xFFFF means an ordinal follows, zero means nothing is given,
  // and anything else is already the first character of a string.
  std::u16string NameOrOrdinal() {
    const auto first = Read<std::uint16_t>();
    if (first == 0xFFFF) return u"#" + std::u16string(1, static_cast<char16_t>(Read<std::uint16_t>()));
    if (first == 0) return u"";
    // Steps back over the word just read, so that Text sees the string from its first character.
    mAt -= 2;
    const std::u16string name = Text();
    // One template may name a class where the other gives its ordinal. Both forms become the same
    // text here, Button as 0x80 and Static as 0x82, so that they compare equal.
    if (EqualsIgnoringAsciiCase(name, u"Button")) return u"#" + std::u16string(1, u'\x80');
    if (EqualsIgnoringAsciiCase(name, u"Static")) return u"#" + std::u16string(1, u'\x82');
    return AsciiLower(name);  // class names are case-insensitive
  }
  // Rounds up to a multiple of four, counted from the start of the template: 18 becomes 20, and 20
  // stays 20.
  void AlignDword() { mAt = (mAt + 3) / 4 * 4; }
  bool Bad() const { return mBad; }

 private:
  std::span<const std::uint8_t> mBytes;
  std::size_t mAt = 0;
  bool mBad = false;
};

// Reads the fields strictly in the order the format stores them; leaving one out would shift all
// that follow. The result holds its own strings, so it does not depend on the bytes afterwards.
ParsedDialog Parse(std::span<const std::uint8_t> bytes) {
  TemplateReader in(bytes);
  ParsedDialog dialog;
  // Version 1 followed by 0xFFFF marks an extended template, whose field order differs from the
  // older form.
  EXPECT_EQ(in.Read<std::uint16_t>(), 1);
  EXPECT_EQ(in.Read<std::uint16_t>(), 0xFFFF);
  in.Read<std::uint32_t>();  // help id
  dialog.exStyle = in.Read<std::uint32_t>();
  dialog.style = in.Read<std::uint32_t>();
  const auto count = in.Read<std::uint16_t>();
  dialog.x = in.Read<std::int16_t>(), dialog.y = in.Read<std::int16_t>();
  dialog.cx = in.Read<std::int16_t>(), dialog.cy = in.Read<std::int16_t>();
  dialog.menu = in.NameOrOrdinal();
  dialog.windowClass = in.NameOrOrdinal();
  dialog.caption = in.Text();
  // The font fields are read without looking at the style, so the template must be one that
  // carries a font.
  dialog.points = in.Read<std::uint16_t>();
  dialog.weight = in.Read<std::uint16_t>();
  dialog.italicAndCharset = in.Read<std::uint16_t>();
  dialog.face = in.Text();
  // Stops at the first control that ran past the end, so that a wrong count cannot add a long row
  // of empty controls.
  for (int i = 0; i < count && !in.Bad(); ++i) {
    // Each control begins on a four-byte boundary, while the strings before it may end on any even
    // offset.
    in.AlignDword();
    ParsedItem item;
    in.Read<std::uint32_t>();  // help id
    item.exStyle = in.Read<std::uint32_t>();
    item.style = in.Read<std::uint32_t>();
    item.x = in.Read<std::int16_t>(), item.y = in.Read<std::int16_t>();
    item.cx = in.Read<std::int16_t>(), item.cy = in.Read<std::int16_t>();
    item.id = in.Read<std::uint32_t>();
    item.windowClass = in.NameOrOrdinal();
    item.text = in.NameOrOrdinal();
    // Only the length word is read. A control with creation data of its own would throw off the
    // ones after it.
    in.Read<std::uint16_t>();  // creation data: none
    dialog.items.push_back(item);
  }
  EXPECT_FALSE(in.Bad());
  return dialog;
}

// Returns a view into the loaded module, so there is nothing to free. An id that is not found
// gives an empty span, which callers can test for.
std::span<const std::uint8_t> ModuleResource(int id, LPCWSTR type) {
  HMODULE module = GetModuleHandleW(nullptr);
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), type);
  if (!found) return {};
  const auto* bytes = static_cast<const std::uint8_t*>(LockResource(LoadResource(module, found)));
  return {bytes, SizeofResource(module, found)};
}

TEST(WindowResourcesTest, Dialog103IsThePortableTemplateControlForControl) {
  const std::span<const std::uint8_t> resource = ModuleResource(IDD_FRESHEN_DIALOG, RT_DIALOG);
  ASSERT_FALSE(resource.empty()) << "dialog 103 is not in the executable";
  const ParsedDialog fromResource = Parse(resource);
  const ParsedDialog fromTemplate = Parse(BuildDialogTemplate(FreshenDialogTemplate()));
  // Stops the test on a mismatch, since the loop below uses one index for both lists.
  ASSERT_EQ(fromResource.items.size(), fromTemplate.items.size());
  for (std::size_t i = 0; i < fromTemplate.items.size(); ++i)
    EXPECT_EQ(fromResource.items[i], fromTemplate.items[i]) << "control " << fromTemplate.items[i].id;
  // The loop names the control that differs; this adds the dialog's own fields, such as size,
  // caption and font.
  EXPECT_EQ(fromResource, fromTemplate);
  EXPECT_EQ(fromTemplate.face, u"MS Shell Dlg");
  EXPECT_EQ(fromTemplate.points, 8);
}

TEST(WindowResourcesTest, Icon128IsTheLinuxBuildsPicture) {
  const std::span<const std::uint8_t> group = ModuleResource(IDR_MAINFRAME, RT_GROUP_ICON);
  // A six-byte header and one entry of 14 bytes make 20, so any further picture would make the
  // group larger.
  ASSERT_EQ(group.size(), 20u);  // one picture
  std::uint16_t entry = 0;
  // The entry's last word, at 6 + 12 = 18, is the id under which the picture itself is stored.
  std::memcpy(&entry, group.data() + 18, sizeof entry);
  const std::span<const std::uint8_t> picture = ModuleResource(entry, RT_ICON);
  const std::span<const std::uint8_t> linux = EmbeddedResource(IDR_MAINFRAME);
  EXPECT_TRUE(std::equal(picture.begin(), picture.end(), linux.begin(), linux.end()));
  // Beyond equal bytes, this shows that Windows can decode the picture. The icon is not loaded as
  // shared, so the test has to destroy it.
  HICON icon = static_cast<HICON>(
      LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON, 48, 48, 0));
  ASSERT_NE(icon, nullptr);
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(icon, &info));
  BITMAP colour{};
  GetObjectW(info.hbmColor, sizeof colour, &colour);
  EXPECT_EQ(colour.bmWidth, 48);
  EXPECT_EQ(colour.bmHeight, 48);
  // GetIconInfo hands out new bitmaps that belong to the caller, apart from the icon itself.
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  DestroyIcon(icon);
}

TEST(WindowResourcesTest, Banner130IsTheLinuxBuildsPicture) {
  const std::span<const std::uint8_t> bitmap = ModuleResource(IDB_DEFAULT_BANNER, RT_BITMAP);
  const std::span<const std::uint8_t> file = EmbeddedResource(IDB_DEFAULT_BANNER);
  // Guards the step of 14 bytes into the file in the comparison below.
  ASSERT_GT(file.size(), 14u);
  // A bitmap resource is the file without its 14-byte file header.
  EXPECT_TRUE(std::equal(bitmap.begin(), bitmap.end(), file.begin() + 14, file.end()));
  Win32Backend backend;
  const std::shared_ptr<const Bitmap> banner = backend.LoadBitmapResource(IDB_DEFAULT_BANNER);
  ASSERT_NE(banner, nullptr);
  EXPECT_EQ(banner->Width(), 129);
  EXPECT_EQ(banner->Height(), 58);
  // An id without a resource gives null rather than an empty picture.
  EXPECT_EQ(backend.LoadBitmapResource(4711), nullptr);
}

// The default banner's file with one change.
std::vector<std::uint8_t> Banner(const std::function<void(std::vector<std::uint8_t>&)>& change) {
  const std::span<const std::uint8_t> file = EmbeddedResource(IDB_DEFAULT_BANNER);
  std::vector<std::uint8_t> bytes(file.begin(), file.end());
  change(bytes);
  return bytes;
}

// Overwrites a field in place in the machine's byte order, which on Windows is the little-endian
// order of bitmap files. The field must lie wholly within the bytes, as nothing here extends them.
template <typename T>
void Put(std::vector<std::uint8_t>& bytes, std::size_t at, T value) {
  std::memcpy(bytes.data() + at, &value, sizeof value);
}

TEST(WindowResourcesTest, BitmapFilesAreReadOnlyWhenWhollyWithinTheFile) {
  Win32Backend backend;
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "freshen-bitmap-files";
  std::filesystem::create_directories(folder);
  const auto load = [&backend, &folder](const std::vector<std::uint8_t>& bytes) {
    const std::filesystem::path path = folder / "banner.bmp";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // backend opens it. Truncating clears the previous case, which used the same path.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // On Windows wchar_t is a 16-bit unit, so the path carries over unit by unit.
    const std::wstring wide = path.wstring();
    return backend.LoadBitmapFile(std::u16string(wide.begin(), wide.end()));
  };
  // The unchanged file goes through the same steps first, so that a null further down can be put
  // down to the change made.
  const std::shared_ptr<const Bitmap> good = load(Banner([](auto&) {}));
  ASSERT_NE(good, nullptr);
  EXPECT_EQ(good->Width(), 129);
  EXPECT_EQ(good->Height(), 58);

  // Offsets in the file: 10 the pixels' place, 18 width, 22 height, 26 planes, 28 bits, 30 compression,
  // 46 colours used.
  const struct {
    // Printed when a case fails, since all cases share one expectation.
    const char* what;
    // Applied to a copy of a good file, so that each case breaks one thing. For example, moving
    // the pixels' place to ten bytes before the end leaves ten bytes for 58 rows, and the smallest
    // 32-bit height has no positive counterpart to turn it into.
    std::function<void(std::vector<std::uint8_t>&)> change;
  } hostile[] = {
      {"cut in its rows", [](auto& b) { b.resize(b.size() - 100); }},
      {"cut in its header", [](auto& b) { b.resize(30); }},
      {"empty", [](auto& b) { b.clear(); }},
      {"not a bitmap", [](auto& b) { b[0] = 'P'; }},
      {"rows beyond the file", [](auto& b) { Put<std::uint32_t>(b, 10, static_cast<std::uint32_t>(b.size() - 10)); }},
      {"pixels' place past the end", [](auto& b) { Put<std::uint32_t>(b, 10, 0xFFFFFFF0u); }},
      {"wider than its rows", [](auto& b) { Put<std::int32_t>(b, 18, 4000); }},
      {"huge", [](auto& b) { Put<std::int32_t>(b, 18, 0x40000000), Put<std::int32_t>(b, 22, 0x40000000); }},
      {"no width", [](auto& b) { Put<std::int32_t>(b, 18, 0); }},
      {"negative width", [](auto& b) { Put<std::int32_t>(b, 18, -129); }},
      {"height of the smallest integer", [](auto& b) { Put<std::int32_t>(b, 22, INT32_MIN); }},
      {"two planes", [](auto& b) { Put<std::uint16_t>(b, 26, 2); }},
      {"odd bit count", [](auto& b) { Put<std::uint16_t>(b, 28, 7); }},
      {"run-length compressed", [](auto& b) { Put<std::uint32_t>(b, 30, BI_RLE8); }},
      {"embedded PNG", [](auto& b) { Put<std::uint32_t>(b, 30, BI_PNG); }},
      {"more colours than the bits hold", [](auto& b) { Put<std::uint32_t>(b, 46, 100000); }},
      {"header larger than the file", [](auto& b) { Put<std::uint32_t>(b, 14, 0x7FFFFFFF); }},
  };
  // Uses EXPECT so that the remaining cases still run after one fails.
  for (const auto& file : hostile) EXPECT_EQ(load(Banner(file.change)), nullptr) << file.what;
  // Larger than any banner may be: refused before it is read whole.
  EXPECT_EQ(load(Banner([](auto& b) { b.resize(build::kMaxBannerSize + 1); })), nullptr);
  // A file that cannot be found gives null as well, the same answer as for a malformed one.
  EXPECT_EQ(backend.LoadBitmapFile(u"Z:\\no\\such\\banner.bmp"), nullptr);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace freshen
