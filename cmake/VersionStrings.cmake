# Version strings of a program file: named strings per translation, placed by the build into the
# ELF section ".freshen_version" (format: src/client/linux/version_section.h), or on Windows into the
# program's version resource (a VERSIONINFO compiled by the resource compiler).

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

if(WIN32)
  enable_language(RC)
endif()

# "0x41" as four lower-case hexadecimal digits, "0041".
function(_freshen_hex4 out value)
  math(EXPR hex "${value}" OUTPUT_FORMAT HEXADECIMAL)
  string(SUBSTRING "${hex}" 2 -1 hex)
  string(TOLOWER "${hex}" hex)
  string(LENGTH "${hex}" length)
  while(length LESS 4)
    string(PREPEND hex "0")
    math(EXPR length "${length} + 1")
  endwhile()
  set(${out} "${hex}" PARENT_SCOPE)
endfunction()

# A wide string literal of the resource compiler for UTF-8 text: letters, digits and blanks as they
# are, every other character as a UTF-16 unit escape (the compiler reads its file byte by byte, so
# UTF-8 text written out as it is would arrive garbled).
function(_freshen_rc_literal out text)
  string(HEX "${text}" hex)
  string(LENGTH "${hex}" length)
  set(literal "")
  set(at 0)
  while(at LESS length)
    string(SUBSTRING "${hex}" ${at} 2 byte)
    math(EXPR at "${at} + 2")
    math(EXPR code "0x${byte}")
    set(more 0)
    if(code GREATER_EQUAL 240)
      math(EXPR code "${code} & 7")
      set(more 3)
    elseif(code GREATER_EQUAL 224)
      math(EXPR code "${code} & 15")
      set(more 2)
    elseif(code GREATER_EQUAL 192)
      math(EXPR code "${code} & 31")
      set(more 1)
    elseif(code GREATER_EQUAL 128)
      message(FATAL_ERROR "freshen_add_version_strings: \"${text}\" is not UTF-8")
    endif()
    while(more GREATER 0)
      if(NOT at LESS length)
        message(FATAL_ERROR "freshen_add_version_strings: \"${text}\" is not UTF-8")
      endif()
      string(SUBSTRING "${hex}" ${at} 2 byte)
      math(EXPR at "${at} + 2")
      math(EXPR code "(${code} << 6) | (0x${byte} & 63)")
      math(EXPR more "${more} - 1")
    endwhile()
    if(code GREATER_EQUAL 65536)
      math(EXPR high "0xD800 + ((${code} - 65536) >> 10)")
      math(EXPR low "0xDC00 + ((${code} - 65536) & 1023)")
      _freshen_hex4(high "${high}")
      _freshen_hex4(low "${low}")
      string(APPEND literal "\\x${high}\\x${low}")
    elseif((code GREATER_EQUAL 48 AND code LESS_EQUAL 57) OR (code GREATER_EQUAL 65 AND code LESS_EQUAL 90) OR
           (code GREATER_EQUAL 97 AND code LESS_EQUAL 122) OR code EQUAL 32)
      string(ASCII ${code} character)
      string(APPEND literal "${character}")
    else()
      _freshen_hex4(unit "${code}")
      string(APPEND literal "\\x${unit}")
    endif()
  endwhile()
  set(${out} "L\"${literal}\"" PARENT_SCOPE)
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
    if(DEFINED ARG_${key} AND WIN32)
      _freshen_rc_literal(value "${ARG_${key}}")
      string(APPEND strings "      VALUE L\"${name}\", ${value}\n")
    elseif(DEFINED ARG_${key})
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
    if(WIN32)
      _freshen_rc_literal(name "${name}")
      _freshen_rc_literal(value "${text}")
      string(APPEND strings "      VALUE ${name}, ${value}\n")
      continue()
    endif()
    _freshen_utf16_literal(name "${name}")
    _freshen_utf16_literal(value "${text}")
    string(APPEND strings "{${name}, ${value}}, ")
  endwhile()
  if(strings STREQUAL "")
    message(FATAL_ERROR "freshen_add_version_strings: a translation needs at least one string")
  endif()

  get_target_property(languages ${target} FRESHEN_VERSION_LANGUAGES)
  if(NOT languages AND WIN32)
    target_sources(${target} PRIVATE "${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc")
    cmake_language(EVAL CODE "cmake_language(DEFER CALL _freshen_write_version_resource [[${target}]])")
  elseif(NOT languages)
    target_sources(${target} PRIVATE "${CMAKE_CURRENT_BINARY_DIR}/${target}_version_strings.cpp")
    target_include_directories(${target} PRIVATE "${_FRESHEN_CLIENT_SOURCE_DIR}")
    # Written once every translation of this directory is known.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL _freshen_write_version_source [[${target}]])")
  endif()
  set_property(TARGET ${target} APPEND PROPERTY FRESHEN_VERSION_LANGUAGES "${ARG_LANGUAGE}")
  set_property(TARGET ${target} APPEND PROPERTY FRESHEN_VERSION_CODE_PAGES "${ARG_CODE_PAGE}")
  set_property(TARGET ${target} APPEND PROPERTY FRESHEN_VERSION_STRINGS "${strings}")
  # The resource's version numbers come from the first product version given.
  get_target_property(version ${target} FRESHEN_VERSION_TEXT)
  if(NOT version AND DEFINED ARG_PRODUCT_VERSION)
    set_property(TARGET ${target} PROPERTY FRESHEN_VERSION_TEXT "${ARG_PRODUCT_VERSION}")
  endif()
endfunction()

# "5.0.78" as the resource's four numbers "5,0,78,0": the leading numbers of the text, each of 16 bits;
# "0,0,0,0" for a text that does not begin with such a number.
function(_freshen_version_numbers out text)
  set(numbers 0 0 0 0)
  if(text MATCHES "^([0-9]+)(\\.([0-9]+))?(\\.([0-9]+))?(\\.([0-9]+))?")
    set(parsed "${CMAKE_MATCH_1}" "${CMAKE_MATCH_3}" "${CMAKE_MATCH_5}" "${CMAKE_MATCH_7}")
    set(numbers "")
    foreach(number IN LISTS parsed)
      if(number STREQUAL "")
        set(number 0)
      endif()
      string(REGEX REPLACE "^0+([0-9])" "\\1" number "${number}")
      string(LENGTH "${number}" digits)
      if(digits GREATER 5 OR number GREATER 65535)
        set(numbers 0 0 0 0)
        break()
      endif()
      list(APPEND numbers ${number})
    endforeach()
  endif()
  list(JOIN numbers "," numbers)
  set(${out} "${numbers}" PARENT_SCOPE)
endfunction()

# The target's generated resource script: one VERSIONINFO with a string table per translation, in the
# order of the calls, and the translation table that lists them; touched only when it changes.
function(_freshen_write_version_resource target)
  get_target_property(languages ${target} FRESHEN_VERSION_LANGUAGES)
  get_target_property(codePages ${target} FRESHEN_VERSION_CODE_PAGES)
  get_target_property(stringLists ${target} FRESHEN_VERSION_STRINGS)
  get_target_property(version ${target} FRESHEN_VERSION_TEXT)
  if(NOT version)
    set(version "")
  endif()
  _freshen_version_numbers(numbers "${version}")
  list(LENGTH languages count)
  math(EXPR last "${count} - 1")
  set(tables "")
  set(translations "")
  foreach(index RANGE ${last})
    list(GET languages ${index} language)
    list(GET codePages ${index} codePage)
    list(GET stringLists ${index} entries)
    _freshen_hex4(languageHex "${language}")
    _freshen_hex4(codePageHex "${codePage}")
    string(APPEND tables "    BLOCK \"${languageHex}${codePageHex}\"\n    BEGIN\n${entries}    END\n")
    string(APPEND translations ", 0x${languageHex}, ${codePage}")
  endforeach()
  set(script "${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc")
  file(WRITE "${script}.in" "// Generated by freshen_add_version_strings for ${target}; do not edit.
1 VERSIONINFO
FILEVERSION ${numbers}
PRODUCTVERSION ${numbers}
FILEFLAGSMASK 0x3F
FILEFLAGS 0x0
FILEOS 0x40004
FILETYPE 0x1
FILESUBTYPE 0x0
BEGIN
  BLOCK \"StringFileInfo\"
  BEGIN
${tables}  END
  BLOCK \"VarFileInfo\"
  BEGIN
    VALUE \"Translation\"${translations}
  END
END
")
  configure_file("${script}.in" "${script}" COPYONLY)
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
