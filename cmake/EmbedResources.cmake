# The client's own resource files built into it as byte arrays: freshen_embed_resources(target
# ID FILE [ID FILE ...]) writes generated/embedded_resources.cpp, which defines EmbeddedResource
# (platform/embedded_resources.h), and adds it to the target. Re-run when a file changes.
function(freshen_embed_resources target)
  set(arrays "")
  set(cases "")
  set(args ${ARGN})
  while(args)
    list(POP_FRONT args id file)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
    file(READ ${file} hex HEX)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)"
                         "\\1\n    " bytes "${bytes}")
    string(APPEND arrays "constexpr std::uint8_t kResource${id}[] = {\n    ${bytes}};\n")
    string(APPEND cases "    case ${id}:\n      return kResource${id};\n")
  endwhile()
  set(source ${CMAKE_BINARY_DIR}/generated/embedded_resources.cpp)
  file(CONFIGURE OUTPUT ${source} @ONLY CONTENT "// Generated from the resource files; do not edit.
#include \"platform/embedded_resources.h\"

namespace freshen {
namespace {

@arrays@
}  // namespace

std::span<const std::uint8_t> EmbeddedResource(int id) {
  switch (id) {
@cases@    default:
      return {};
  }
}

}  // namespace freshen
")
  target_sources(${target} PRIVATE ${source})
endfunction()
