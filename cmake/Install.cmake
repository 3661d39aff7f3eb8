# Install rules. Component "client": what every machine with a Tessik product needs (the client, its
# stub builds, the settings and info tools, the worker launcher, the manuals). Component "maker": the
# tools of the maker who publishes updates (the reference service, the signing tool, the demo worker).
# The places named by build settings (machine-wide store, worker trust store, launcher) are absolute
# paths compiled into the programs: they install there, below DESTDIR when staged.
# The tools install themselves in their own folders' lists; this file adds what belongs to no tool.

set(FRESHEN_MAKER_PROGRAMS freshen-service freshen-sign freshen-demo-worker)
# The packages, one per component.
set(FRESHEN_PACKAGE_COMPONENTS client maker)
set(FRESHEN_PACKAGE_NAMES tessik-freshen tessik-freshen-maker-tools)

install(TARGETS tessik-freshen RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT client)
if(TARGET freshen-service)
  install(TARGETS freshen-service RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT maker)
endif()
freshen_install_stub(tessik-freshen-stub)

if(NOT WIN32)
  # The machine-wide store: the client writes it as root and reads it as any user. Only root may
  # write the folder, so no user can put a database of forged values there for a root run to trust.
  # The package's maintainer scripts give it root's ownership (install() cannot) and refuse a folder
  # someone else prepared.
  install(DIRECTORY DESTINATION ${FRESHEN_MACHINE_STORE_DIR} COMPONENT client
          DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE)
  # The worker trust store's folder; the certificate itself comes with the maker's own package.
  get_filename_component(_trust_folder ${FRESHEN_WORKER_TRUST_STORE} DIRECTORY)
  install(DIRECTORY DESTINATION ${_trust_folder} COMPONENT client
          DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE)

  # Manuals, compressed as the system keeps them; one named after a maker's program goes with it.
  find_program(FRESHEN_GZIP gzip REQUIRED)
  set(_compressed "")
  function(_freshen_gzip in out)
    get_filename_component(name ${in} NAME)
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -DIN=${in} -DOUT=${out} -DGZIP=${FRESHEN_GZIP}
              -P ${CMAKE_SOURCE_DIR}/cmake/Gzip.cmake
      DEPENDS ${in} ${CMAKE_SOURCE_DIR}/cmake/Gzip.cmake
      COMMENT "Compressing ${name}" VERBATIM)
    set(_compressed ${_compressed} ${out} PARENT_SCOPE)
  endfunction()
  file(GLOB _manuals CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/man/*.[1-8])
  foreach(manual IN LISTS _manuals)
    get_filename_component(name ${manual} NAME)
    get_filename_component(program ${manual} NAME_WLE)
    string(REGEX REPLACE "^.*\\.([1-8])$" "\\1" section ${name})
    _freshen_gzip(${manual} ${CMAKE_BINARY_DIR}/man/${name}.gz)
    set(component client)
    if(program IN_LIST FRESHEN_MAKER_PROGRAMS)
      set(component maker)
    endif()
    install(FILES ${CMAKE_BINARY_DIR}/man/${name}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section}
            COMPONENT ${component})
  endforeach()

  # Each package's copyright file and changelog.
  configure_file(${CMAKE_SOURCE_DIR}/docs/changelog.in ${CMAKE_BINARY_DIR}/doc/changelog @ONLY)
  _freshen_gzip(${CMAKE_BINARY_DIR}/doc/changelog ${CMAKE_BINARY_DIR}/doc/changelog.gz)
  foreach(component package IN ZIP_LISTS FRESHEN_PACKAGE_COMPONENTS FRESHEN_PACKAGE_NAMES)
    install(FILES ${CMAKE_SOURCE_DIR}/docs/copyright ${CMAKE_BINARY_DIR}/doc/changelog.gz
            DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
  endforeach()
  add_custom_target(freshen-compressed-docs ALL DEPENDS ${_compressed})
else()
  # The demo worker signed as the client expects a worker: with the Authenticode signature of a signer
  # (the test PKI's, made in the build folder as the tests make it when they are built too).
  if(NOT TARGET freshen-demo-worker-signed)
    find_program(FRESHEN_OPENSSL_PROGRAM openssl REQUIRED)
    set(FRESHEN_TEST_PKI_DIR ${CMAKE_BINARY_DIR}/test-pki)
    add_custom_command(
      OUTPUT ${FRESHEN_TEST_PKI_DIR}/signer.pem ${FRESHEN_TEST_PKI_DIR}/signer.key
      COMMAND bash ${CMAKE_SOURCE_DIR}/tests/pki/make-test-pki.sh ${FRESHEN_TEST_PKI_DIR}
              ${FRESHEN_OPENSSL_PROGRAM}
      DEPENDS ${CMAKE_SOURCE_DIR}/tests/pki/make-test-pki.sh
      COMMENT "Making the test PKI" VERBATIM)
    add_custom_target(freshen_test_pki DEPENDS ${FRESHEN_TEST_PKI_DIR}/signer.pem)
    include(${CMAKE_SOURCE_DIR}/cmake/AuthenticodeSigning.cmake)
    freshen_authenticode_sign(OUTPUT ${CMAKE_BINARY_DIR}/demo-worker/TessikFreshenWorker.exe
                              PROGRAM freshen-demo-worker SIGNER signer)
    add_custom_target(freshen-demo-worker-signed ALL
                      DEPENDS ${CMAKE_BINARY_DIR}/demo-worker/TessikFreshenWorker.exe)
  endif()
  install(FILES ${CMAKE_BINARY_DIR}/demo-worker/TessikFreshenWorker.exe DESTINATION demo COMPONENT maker)
  # The makers' README, with Windows line ends.
  configure_file(${CMAKE_SOURCE_DIR}/docs/windows-README.txt ${CMAKE_BINARY_DIR}/README.txt @ONLY
                 NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_BINARY_DIR}/README.txt DESTINATION . COMPONENT client)
endif()
include(${CMAKE_CURRENT_LIST_DIR}/Packaging.cmake)
