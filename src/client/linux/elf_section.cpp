#include "linux/elf_section.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "linux/user_folders.h"

namespace freshen::elf {

namespace {

constexpr char kOwnImage[] = "/proc/self/exe";

// Where a header field lies and how wide it is; ELF32 and ELF64 differ in both.
struct Field {
  std::size_t offset;
  std::size_t size;
};

struct Layout {
  std::size_t fileHeaderSize;
  Field shoff, shentsize, shnum, shstrndx;
  std::size_t sectionHeaderSize;
  Field name, type, offset, size, link;
};

template <typename Ehdr, typename Shdr>
constexpr Layout LayoutOf() {
  return {sizeof(Ehdr),
          {offsetof(Ehdr, e_shoff), sizeof(Ehdr::e_shoff)},
          {offsetof(Ehdr, e_shentsize), sizeof(Ehdr::e_shentsize)},
          {offsetof(Ehdr, e_shnum), sizeof(Ehdr::e_shnum)},
          {offsetof(Ehdr, e_shstrndx), sizeof(Ehdr::e_shstrndx)},
          sizeof(Shdr),
          {offsetof(Shdr, sh_name), sizeof(Shdr::sh_name)},
          {offsetof(Shdr, sh_type), sizeof(Shdr::sh_type)},
          {offsetof(Shdr, sh_offset), sizeof(Shdr::sh_offset)},
          {offsetof(Shdr, sh_size), sizeof(Shdr::sh_size)},
          {offsetof(Shdr, sh_link), sizeof(Shdr::sh_link)}};
}

constexpr Layout kLayout32 = LayoutOf<Elf32_Ehdr, Elf32_Shdr>();
constexpr Layout kLayout64 = LayoutOf<Elf64_Ehdr, Elf64_Shdr>();
constexpr std::size_t kMaxHeaderSize = std::max(sizeof(Elf64_Ehdr), sizeof(Elf64_Shdr));

using HeaderBytes = std::array<unsigned char, kMaxHeaderSize>;

std::uint64_t Decode(const HeaderBytes& bytes, Field field) {
  std::uint64_t value = 0;
  for (std::size_t i = field.size; i-- > 0;) value = (value << 8) | bytes[field.offset + i];
  return value;
}

// A regular file opened for reading; every read must lie wholly inside it.
class File {
 public:
  explicit File(const std::string& path) {
    // The running program is read through the kernel's link to its image; any other file only as a
    // regular file reached without links, so that a FIFO in its place does not hang the caller.
    mFd = path == kOwnImage ? open(path.c_str(), O_RDONLY | O_CLOEXEC)
                            : platform::OpenRegularFile(path, O_RDONLY);
    struct stat info {};
    if (mFd >= 0 && fstat(mFd, &info) == 0 && S_ISREG(info.st_mode)) {
      mSize = static_cast<std::uint64_t>(info.st_size);
      mUsable = true;
    }
  }
  ~File() {
    if (mFd >= 0) close(mFd);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool Usable() const { return mUsable; }
  std::uint64_t Size() const { return mSize; }

  // True when [offset, offset + count) lies inside the file.
  bool Holds(std::uint64_t offset, std::uint64_t count) const {
    return offset <= mSize && count <= mSize - offset;
  }

  bool ReadAt(std::uint64_t offset, unsigned char* buffer, std::size_t count) const {
    if (!Holds(offset, count)) return false;
    while (count > 0) {
      const ssize_t got = pread(mFd, buffer, count, static_cast<off_t>(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      buffer += got;
      count -= static_cast<std::size_t>(got);
      offset += static_cast<std::uint64_t>(got);
    }
    return true;
  }

 private:
  int mFd = -1;
  std::uint64_t mSize = 0;
  bool mUsable = false;
};

struct Section {
  std::uint64_t name, type, offset, size, link;
};

// The section header table as the file header describes it, checked against the file's size.
class SectionTable {
 public:
  SectionTable(const File& file, const Layout& layout) : mFile(file), mLayout(layout) {}

  bool Load(const HeaderBytes& fileHeader) {
    mOffset = Decode(fileHeader, mLayout.shoff);
    mEntrySize = Decode(fileHeader, mLayout.shentsize);
    mCount = Decode(fileHeader, mLayout.shnum);
    mNamesIndex = Decode(fileHeader, mLayout.shstrndx);
    if (mOffset == 0 || !mFile.Holds(mOffset, 0) || mEntrySize < mLayout.sectionHeaderSize) return false;
    mRoom = (mFile.Size() - mOffset) / mEntrySize;
    // The first entry carries the count and the names index when the file header cannot hold them.
    if (mCount == 0 || mNamesIndex == SHN_XINDEX) {
      Section first;
      if (!At(0, first)) return false;
      if (mCount == 0) mCount = first.size;
      if (mNamesIndex == SHN_XINDEX) mNamesIndex = first.link;
    }
    return mCount > 0 && mCount <= mRoom && mNamesIndex < mCount;
  }

  std::uint64_t Count() const { return mCount; }
  std::uint64_t NamesIndex() const { return mNamesIndex; }

  bool At(std::uint64_t index, Section& section) const {
    if (index >= mRoom) return false;
    HeaderBytes bytes{};
    if (!mFile.ReadAt(mOffset + index * mEntrySize, bytes.data(), mLayout.sectionHeaderSize)) return false;
    section = {Decode(bytes, mLayout.name), Decode(bytes, mLayout.type), Decode(bytes, mLayout.offset),
               Decode(bytes, mLayout.size), Decode(bytes, mLayout.link)};
    return true;
  }

 private:
  const File& mFile;
  const Layout& mLayout;
  std::uint64_t mOffset = 0, mEntrySize = 0, mCount = 0, mNamesIndex = 0;
  std::uint64_t mRoom = 0;  // entries that fit between the table's start and the end of the file
};

// True when the names section holds name, with its terminator, at the section's name offset.
bool HasName(const File& file, const Section& names, const Section& section, std::string_view name) {
  const std::uint64_t wanted = name.size() + 1;
  if (section.name >= names.size || names.size - section.name < wanted) return false;
  std::vector<unsigned char> bytes(wanted);
  if (!file.ReadAt(names.offset + section.name, bytes.data(), bytes.size())) return false;
  return bytes.back() == 0 &&
         std::equal(name.begin(), name.end(), bytes.begin(),
                    [](char a, unsigned char b) { return static_cast<unsigned char>(a) == b; });
}

}  // namespace

bool ReadSection(const std::string& path, std::string_view name, std::size_t maxSize,
                 std::vector<unsigned char>& contents) {
  contents.clear();
  const File file(path);
  HeaderBytes header{};
  if (!file.Usable() || !file.ReadAt(0, header.data(), EI_NIDENT)) return false;
  if (std::memcmp(header.data(), ELFMAG, SELFMAG) != 0 || header[EI_DATA] != ELFDATA2LSB ||
      header[EI_VERSION] != EV_CURRENT) {
    return false;
  }
  const Layout* layout = header[EI_CLASS] == ELFCLASS64   ? &kLayout64
                         : header[EI_CLASS] == ELFCLASS32 ? &kLayout32
                                                          : nullptr;
  if (!layout || !file.ReadAt(0, header.data(), layout->fileHeaderSize)) return false;

  SectionTable table(file, *layout);
  Section names;
  if (!table.Load(header) || !table.At(table.NamesIndex(), names) || names.type != SHT_STRTAB ||
      !file.Holds(names.offset, names.size)) {
    return false;
  }
  for (std::uint64_t index = 0; index < table.Count(); ++index) {
    Section section;
    if (!table.At(index, section)) return false;
    if (!HasName(file, names, section, name)) continue;
    if (section.type != SHT_PROGBITS || section.size > maxSize) return false;
    contents.resize(static_cast<std::size_t>(section.size));
    if (file.ReadAt(section.offset, contents.data(), contents.size())) return true;
    contents.clear();
    return false;
  }
  return false;
}

}  // namespace freshen::elf
