# Version strings of a program file: named strings per translation, placed by the build into the
# ELF section ".freshen_version" (format: src/client/linux/version_section.h).

# The product a stub build names.
set(FRESHEN_STUB_PRODUCT_NAME "Sample Tool" CACHE STRING "ProductName of the stub build")
set(FRESHEN_STUB_PRODUCT_VERSION "14.1.234" CACHE STRING "ProductVersion of the stub build")
set(FRESHEN_STUB_LANGUAGE "1031" CACHE STRING "Language of the stub build (a Windows locale identifier)")

set(_FRESHEN_CLIENT_SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}/../src/client")
get_filename_component(_FRESHEN_CLIENT_SOURCE_DIR "${_FRESHEN_CLIENT_SOURCE_DIR}" ABSOLUTE)

# A UTF-16 string literal of the text; characters that C++ or a CMake list would read are octal escapes.
function(_freshen_utf16_literal out text)
  string(REPLACE "\\" "\\134" text "${text}")
  string(REPLACE "\"" "\\042" text "${text}")
  string(REPLACE ";" "\\073" text "${text}")
  string(REPLACE "\n" "\\012" text "${text}")
  string(REPLACE "\r" "\\015" text "${text}")
  set(${out} "u\"${text}\"" PARENT_SCOPE)
endfunction()

function(_freshen_check_16_bit what value)
  if(NOT value MATCHES "^[0-9]+$" OR value GREATER 65535)
    message(FATAL_ERROR "freshen_add_version_strings: ${what} must be a number from 0 to 65535, not \"${value}\"")
  endif()
endfunction()

# freshen_add_version_strings(<target> LANGUAGE <id> [CODE_PAGE <cp>] [PRODUCT_NAME <text>]
#                             [PRODUCT_VERSION <text>] [FILE_DESCRIPTION <text>] [NO_COMMENTS]
#                             [STRINGS <name> <text> ...])
# Adds one translation to the target's version strings; call it again for a second one (translations
# keep the order of the calls). "Comments" carries the language as decimal text unless NO_COMMENTS;
# FILE_DESCRIPTION defaults to the product name; the code page to 1200 (Unicode); STRINGS adds further
# named strings. Strings not given are left out, which lets tests build files that lack one.
function(freshen_add_version_strings target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "NO_COMMENTS"
                        "LANGUAGE;CODE_PAGE;PRODUCT_NAME;PRODUCT_VERSION;FILE_DESCRIPTION" "STRINGS")
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "freshen_add_version_strings: unexpected arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT DEFINED ARG_LANGUAGE)
    message(FATAL_ERROR "freshen_add_version_strings: LANGUAGE is required")
  endif()
  if(NOT DEFINED ARG_CODE_PAGE)
    set(ARG_CODE_PAGE 1200)
  endif()
  _freshen_check_16_bit(LANGUAGE "${ARG_LANGUAGE}")
  _freshen_check_16_bit(CODE_PAGE "${ARG_CODE_PAGE}")
  if(DEFINED ARG_PRODUCT_NAME AND NOT DEFINED ARG_FILE_DESCRIPTION)
    set(ARG_FILE_DESCRIPTION "${ARG_PRODUCT_NAME}")
  endif()
  unset(ARG_COMMENTS)
  if(NOT ARG_NO_COMMENTS)
    set(ARG_COMMENTS "${ARG_LANGUAGE}")
  endif()

  set(strings "")
  foreach(pair IN ITEMS "ProductName;PRODUCT_NAME" "ProductVersion;PRODUCT_VERSION" "Comments;COMMENTS"
                        "FileDescription;FILE_DESCRIPTION")
    list(GET pair 0 name)
    list(GET pair 1 key)
    if(DEFINED ARG_${key})
      _freshen_utf16_literal(value "${ARG_${key}}")
      string(APPEND strings "{u\"${name}\", ${value}}, ")
    endif()
  endforeach()
  list(LENGTH ARG_STRINGS extraCount)
  math(EXPR odd "${extraCount} % 2")
  if(odd)
    message(FATAL_ERROR "freshen_add_version_strings: STRINGS takes pairs of name and text")
  endif()
  while(ARG_STRINGS)
    list(POP_FRONT ARG_STRINGS name text)
    _freshen_utf16_literal(name "${name}")
    _freshen_utf16_literal(value "${text}")
    string(APPEND strings "{${name}, ${value}}, ")
  endwhile()
  if(strings STREQUAL "")
    message(FATAL_ERROR "freshen_add_version_strings: a translation needs at least one string")
  endif()

  get_target_property(languages ${target} FRESHEN_VERSION_LANGUAGES)
  if(NOT languages)
    target_sources(${target} PRIVATE "${CMAKE_CURRENT_BINARY_DIR}/${target}_version_strings.cpp")
    target_include_directories(${target} PRIVATE "${_FRESHEN_CLIENT_SOURCE_DIR}")
    # Written once every translation of this directory is known.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL _freshen_write_version_source [[${target}]])")
  endif()
  set_property(TARGET ${target} APPEND PROPERTY FRESHEN_VERSION_LANGUAGES "${ARG_LANGUAGE}")
  set_property(TARGET ${target} APPEND PROPERTY FRESHEN_VERSION_CODE_PAGES "${ARG_CODE_PAGE}")
  set_property(TARGET ${target} APPEND PROPERTY FRESHEN_VERSION_STRINGS "${strings}")
endfunction()

# The target's generated source: a constant table in the section; touched only when it changes.
function(_freshen_write_version_source target)
  get_target_property(languages ${target} FRESHEN_VERSION_LANGUAGES)
  get_target_property(codePages ${target} FRESHEN_VERSION_CODE_PAGES)
  get_target_property(stringLists ${target} FRESHEN_VERSION_STRINGS)
  list(LENGTH languages count)
  math(EXPR last "${count} - 1")
  set(arrays "")
  set(translations "")
  foreach(index RANGE ${last})
    list(GET languages ${index} language)
    list(GET codePages ${index} codePage)
    list(GET stringLists ${index} entries)
    string(APPEND arrays "constexpr String kStrings${index}[] = {${entries}};\n")
    string(APPEND translations "    {${language}, ${codePage}, kStrings${index}},\n")
  endforeach()
  set(source "${CMAKE_CURRENT_BINARY_DIR}/${target}_version_strings.cpp")
  file(WRITE "${source}.in" "// Generated by freshen_add_version_strings for ${target}; do not edit.
#include \"linux/version_section.h\"

namespace {

using freshen::version_section::BuildTable;
using freshen::version_section::String;
using freshen::version_section::TableSize;
using freshen::version_section::Translation;

${arrays}constexpr Translation kTranslations[] = {
${translations}};

__attribute__((section(\".freshen_version\"), used)) constexpr auto kVersionTable =
    BuildTable<TableSize(kTranslations)>(kTranslations);

}  // namespace
")
  configure_file("${source}.in" "${source}" COPYONLY)
endfunction()

# The client's own build: "Tessik Freshen" and the project's version.
function(freshen_add_client_version_strings target)
  freshen_add_version_strings(${target} LANGUAGE 1033 PRODUCT_NAME "Tessik Freshen"
                              PRODUCT_VERSION "${CMAKE_PROJECT_VERSION}")
endfunction()

# A stub build: the product named by the FRESHEN_STUB_* settings.
function(freshen_add_stub_version_strings target)
  freshen_add_version_strings(${target} LANGUAGE "${FRESHEN_STUB_LANGUAGE}"
                              PRODUCT_NAME "${FRESHEN_STUB_PRODUCT_NAME}"
                              PRODUCT_VERSION "${FRESHEN_STUB_PRODUCT_VERSION}")
endfunction()
