# The Windows layer's own test programs (included by this folder's CMakeLists.txt in the Windows build).

# Records how it was started, for the process, command-line and signature tests.
add_executable(freshen-test-arguments test_arguments.cpp)
freshen_link_client(freshen-test-arguments text)

if(TARGET win32_tests)
  target_compile_definitions(win32_tests PRIVATE FRESHEN_TEST_ARGUMENTS_PATH="$<TARGET_FILE:freshen-test-arguments>")
  add_dependencies(win32_tests freshen-test-arguments)

  # The recorder signed with the test PKI's code-signing certificates (Authenticode): by the expected
  # signer, by another signer of the same CA, and by a signer of the same name from another CA.
  set(_signed_dir ${CMAKE_BINARY_DIR}/signed-test-programs)
  set(_signed)
  foreach(signer IN ITEMS signer othersigner untrustedsigner)
    freshen_authenticode_sign(OUTPUT ${_signed_dir}/${signer}.exe PROGRAM freshen-test-arguments SIGNER ${signer})
    list(APPEND _signed ${_signed_dir}/${signer}.exe)
  endforeach()
  add_custom_target(freshen-signed-test-programs DEPENDS ${_signed})
  add_dependencies(win32_tests freshen-signed-test-programs)
  target_compile_definitions(win32_tests PRIVATE FRESHEN_TEST_SIGNED_PROGRAMS_DIR="${_signed_dir}")
endif()
