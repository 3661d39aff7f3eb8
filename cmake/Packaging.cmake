# Packages made by CPack from the install rules (cpack in the build folder, or scripts/package): on Linux
# a Debian package per component, on Windows one ZIP archive of every component.
set(CPACK_PACKAGE_NAME tessik-freshen)
set(CPACK_PACKAGE_VENDOR "Tessik Software GmbH")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Tessik Freshen developers <dev@tessik.example>")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_COMPONENTS_ALL ${FRESHEN_PACKAGE_COMPONENTS})
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
  set(CPACK_PACKAGE_FILE_NAME tessik-freshen-${PROJECT_VERSION}-win64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "update client of Tessik's desktop products")
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  # The first line of a package's description is its synopsis.

  set(CPACK_DEBIAN_CLIENT_PACKAGE_NAME tessik-freshen)
  # The elevated start of the worker asks through pkexec; the service's certificate chains to the
  # system's store.
  set(CPACK_DEBIAN_CLIENT_PACKAGE_RECOMMENDS "pkexec, ca-certificates")
  set(CPACK_DEBIAN_CLIENT_DESCRIPTION "update client of Tessik's desktop products
A Tessik product starts tessik-freshen to ask Tessik's update web service for a
newer build or a major upgrade, to offer it in a dialog and to download, check
and start the signed update worker. Unattended checks report through exit codes
and stored values. The package holds the client, the settings tool freshen-reg,
the info tool freshen-info, the worker launcher with its polkit action, and the
folders of the machine-wide settings store and of the worker trust store.")

  set(CPACK_DEBIAN_MAKER_PACKAGE_NAME tessik-freshen-maker-tools)
  set(CPACK_DEBIAN_MAKER_PACKAGE_SECTION devel)
  set(CPACK_DEBIAN_MAKER_DESCRIPTION "tools for publishing updates through Tessik Freshen
The reference update web service freshen-service (HTTPS, product catalogue,
served files, status reports), the signing tool freshen-sign that appends the
worker's code signature, and a demo worker to try the road with.")

  # The maintainer scripts keep the client's folders root's own (see cmake/debian/); purging removes
  # the store, so its folders must be below some folder of the system, never one of the system's own.
  foreach(folder FRESHEN_MACHINE_STORE_DIR FRESHEN_LAUNCH_FOLDER FRESHEN_WORKER_TRUST_STORE)
    if(NOT ${folder} MATCHES "^/[^/]+/[^/]+" OR ${folder} MATCHES "'")
      message(FATAL_ERROR "${folder} must be an absolute path two levels deep at least, without a quote")
    endif()
  endforeach()
  get_filename_component(FRESHEN_TRUST_FOLDER ${FRESHEN_WORKER_TRUST_STORE} DIRECTORY)
  set(_scripts "")
  foreach(script preinst postinst postrm)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/${script}.in ${CMAKE_BINARY_DIR}/debian/${script} @ONLY
                   FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                    WORLD_READ WORLD_EXECUTE)
    list(APPEND _scripts ${CMAKE_BINARY_DIR}/debian/${script})
  endforeach()
  set(CPACK_DEBIAN_CLIENT_PACKAGE_CONTROL_EXTRA ${_scripts})

  # Each package's files below /etc are listed as its conffiles once CPack has staged them.
  set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/DebianConffiles.cmake)
  set(CPACK_FRESHEN_CONFFILES "")
  foreach(component IN LISTS FRESHEN_PACKAGE_COMPONENTS)
    set(conffiles ${CMAKE_BINARY_DIR}/debian/${component}/conffiles)
    list(APPEND CPACK_FRESHEN_CONFFILES "${component}=${conffiles}")
  endforeach()
endif()

include(CPack)
