# Run by CPack after it staged the packages' files: each package's files below /etc are the
# administrator's to change, so its control file "conffiles" lists them (dpkg then keeps changes on
# upgrade). CPACK_FRESHEN_CONFFILES names, per component, the file to write; a package with no such
# file gets none.
foreach(entry IN LISTS CPACK_FRESHEN_CONFFILES)
  string(REPLACE "=" ";" entry "${entry}")
  list(GET entry 0 component)
  list(GET entry 1 out)
  string(TOUPPER ${component} upper)
  set(staged "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/${component}")
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${staged}" "${staged}/etc/*")
  list(SORT files)
  set(text "")
  foreach(file IN LISTS files)
    string(APPEND text "/${file}\n")
  endforeach()
  file(REMOVE "${out}")
  if(text)
    file(WRITE "${out}" "${text}")
    list(APPEND CPACK_DEBIAN_${upper}_PACKAGE_CONTROL_EXTRA "${out}")
  endif()
endforeach()
