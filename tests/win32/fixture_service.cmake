# The loopback services of the Windows tests: a Linux program of the host build
# (tests/support_programs/windows_fixture_service.cpp), started before the tests that need it and
# stopped after them. Its certificates come from the host build's test PKI, whose CA the prefix trusts
# for it. The tests find the services through FRESHEN_WINDOWS_FIXTURE, their folder as Windows sees it.
get_filename_component(_fixture_host "${FRESHEN_HOST_BUILD_DIR}" ABSOLUTE BASE_DIR "${CMAKE_BINARY_DIR}")
set(_fixture_program "${_fixture_host}/tests/support_programs/freshen-windows-fixture-service")
set(_fixture_folder "${CMAKE_BINARY_DIR}/windows-fixture-service")

add_test(NAME WindowsFixtureService.Start COMMAND "${_fixture_program}" start "${_fixture_folder}")
add_test(NAME WindowsFixtureService.TrustHostCa COMMAND freshen-test-trust-ca "${_fixture_host}/test-pki/ca.pem")
add_test(NAME WindowsFixtureService.Stop COMMAND "${_fixture_program}" stop "${_fixture_folder}")
set_tests_properties(WindowsFixtureService.Start WindowsFixtureService.TrustHostCa
                     PROPERTIES FIXTURES_SETUP windows_fixture_service)
# The prefix is made and trusts the build's own CA first.
set_tests_properties(WindowsFixtureService.TrustHostCa PROPERTIES FIXTURES_REQUIRED wine_trusted_ca)
set_tests_properties(WindowsFixtureService.Stop PROPERTIES FIXTURES_CLEANUP windows_fixture_service)

# Wine shows the Linux root as drive Z:.
set(FRESHEN_WINDOWS_TEST_PROPERTIES_win32 FIXTURES_REQUIRED windows_fixture_service
    ENVIRONMENT "FRESHEN_WINDOWS_FIXTURE=Z:${_fixture_folder}")

# The window tests' X display.
include(${CMAKE_CURRENT_LIST_DIR}/window_display.cmake)
