# The tests of the Windows build, which run under Wine. Included by tests/CMakeLists.txt there only.

# The test folders built for Windows: the Windows layer's own (its windows in win32_gui) and the portable
# ones. Every test of the dialog drives a check against the loopback service: that folder stays on Linux
# for now.
set(FRESHEN_WINDOWS_TEST_DIRS win32 win32_gui text log framework platform info protocol transfer)
# The demo worker's signature verifies against the system's store, where the prefix trusts the test CA.
set(FRESHEN_WINDOWS_TEST_PROPERTIES_platform FIXTURES_REQUIRED wine_trusted_ca)

# Tests of those folders that the Windows build leaves out, each with the reason.
set(_dir ${CMAKE_CURRENT_SOURCE_DIR})
set(FRESHEN_LINUX_ONLY_TEST_SOURCES
     # The system's language set per test through LANG and LC_ALL, which only the Linux layer reads.
     ${_dir}/text/text_catalogue_system_language_test.cpp
     ${_dir}/info/program_record_system_language_test.cpp
     ${_dir}/protocol/stored_outcome_system_language_test.cpp
     # Compare with the Linux kernel's release and network interfaces (uname, getifaddrs).
     ${_dir}/info/machine_facts_linux_test.cpp
     # Another user's process through fork and setresuid.
     ${_dir}/info/uninstall_registry_posix_test.cpp
     # Installer products arranged as the Linux layer keeps them, among the uninstall entries.
     ${_dir}/info/installer_products_test.cpp
     # The version strings of ELF programs made with the Linux version section.
     ${_dir}/info/version_sources_test.cpp
     # Owners, modes, links, pipes, errno texts and the HOME and XDG_CACHE_HOME rules of POSIX folders.
     ${_dir}/transfer/folders_test.cpp
     ${_dir}/transfer/paths_posix_test.cpp
     # Calls to the loopback HTTPS service, a Linux program.
     ${_dir}/protocol/call_timeout_test.cpp
     ${_dir}/protocol/check_test.cpp
     ${_dir}/protocol/hostile_answer_test.cpp
     ${_dir}/protocol/optional_answer_elements_test.cpp
     ${_dir}/protocol/status_report_test.cpp
     ${_dir}/transfer/download_file_test.cpp
     ${_dir}/transfer/http_wrapper_test.cpp
     ${_dir}/transfer/transfer_bounds_test.cpp
     # The loopback service and the Linux worker: its appended signature, the signing tool, the
     # elevation helper and the launcher.
     ${_dir}/protocol/worker_step_test.cpp
     ${_dir}/transfer/worker_file_test.cpp)

# The support the Windows tests compile: no loopback service (cpp-httplib, OpenSSL), no ELF files,
# and the Windows side of the helpers that need the system.
set(FRESHEN_WINDOWS_SUPPORT_SOURCES
    file_bytes.cpp
    isolated_store.cpp
    log_capture.cpp
    native_path.cpp
    sample_product.cpp
    temp_env.cpp
    windows/isolated_store.cpp
    windows/run_process.cpp
    windows/temp_env.cpp)
