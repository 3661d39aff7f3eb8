// A minimal ELF file for the version-string readers: the null section, the section names, and
// ".freshen_version" holding the given contents. With extended numbering the count and names index
// live in the null section, as in files with very many sections.
#pragma once

#include <elf.h>

#include <cstring>
#include <string>
#include <string_view>

namespace freshen::test {

template <typename Ehdr, typename Shdr>
std::string MakeElf(unsigned char elfClass, bool extendedNumbering, std::string_view contents) {
  const std::string names = std::string("\0.shstrtab\0.freshen_version\0", 28);
  const std::size_t namesAt = sizeof(Ehdr);
  const std::size_t contentsAt = namesAt + names.size();
  const std::size_t headersAt = (contentsAt + contents.size() + 7) / 8 * 8;

  Ehdr header{};
  std::memcpy(header.e_ident, ELFMAG, SELFMAG);
  header.e_ident[EI_CLASS] = elfClass;
  header.e_ident[EI_DATA] = ELFDATA2LSB;
  header.e_ident[EI_VERSION] = EV_CURRENT;
  header.e_type = ET_EXEC;
  header.e_version = EV_CURRENT;
  header.e_ehsize = sizeof(Ehdr);
  header.e_shoff = static_cast<decltype(header.e_shoff)>(headersAt);
  header.e_shentsize = sizeof(Shdr);
  header.e_shnum = extendedNumbering ? 0 : 3;
  header.e_shstrndx = extendedNumbering ? SHN_XINDEX : 1;

  Shdr sections[3]{};
  if (extendedNumbering) {
    sections[0].sh_size = 3;
    sections[0].sh_link = 1;
  }
  sections[1].sh_name = 1;
  sections[1].sh_type = SHT_STRTAB;
  sections[1].sh_offset = static_cast<decltype(sections[1].sh_offset)>(namesAt);
  sections[1].sh_size = static_cast<decltype(sections[1].sh_size)>(names.size());
  sections[2].sh_name = 11;
  sections[2].sh_type = SHT_PROGBITS;
  sections[2].sh_flags = SHF_ALLOC;
  sections[2].sh_offset = static_cast<decltype(sections[2].sh_offset)>(contentsAt);
  sections[2].sh_size = static_cast<decltype(sections[2].sh_size)>(contents.size());

  std::string file(headersAt + sizeof sections, '\0');
  std::memcpy(file.data(), &header, sizeof header);
  std::memcpy(file.data() + namesAt, names.data(), names.size());
  std::memcpy(file.data() + contentsAt, contents.data(), contents.size());
  std::memcpy(file.data() + headersAt, sections, sizeof sections);
  return file;
}

}  // namespace freshen::test
