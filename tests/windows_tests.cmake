# The tests of the Windows build, which run under Wine. Included by tests/CMakeLists.txt there only.

# The portable test folders built for Windows, besides the Windows layer's own. The dialog's tests
# all drive a check against the loopback service, and stay on Linux for now.
list(APPEND FRESHEN_WINDOWS_TEST_DIRS text log framework platform info protocol transfer)

# Tests of those folders that the Windows build leaves out, each with the reason.
set(_dir ${CMAKE_CURRENT_SOURCE_DIR})
list(APPEND FRESHEN_LINUX_ONLY_TEST_SOURCES
     # Rows of the system's language set it through LANG, which only the Linux layer reads.
     ${_dir}/text/text_catalogue_test.cpp
     # Compares with the Linux kernel's release and network interfaces (uname, getifaddrs).
     ${_dir}/info/machine_facts_test.cpp
     # Runs another user's process with fork and setresuid.
     ${_dir}/info/uninstall_registry_posix_test.cpp
     # Reads the version strings of ELF programs built with the Linux version section.
     ${_dir}/info/version_sources_test.cpp
     # Call the loopback HTTPS service, a Linux program.
     ${_dir}/protocol/call_timeout_test.cpp
     ${_dir}/protocol/check_test.cpp
     ${_dir}/protocol/hostile_answer_test.cpp
     ${_dir}/protocol/optional_answer_elements_test.cpp
     ${_dir}/protocol/status_report_test.cpp
     ${_dir}/transfer/download_file_test.cpp
     ${_dir}/transfer/http_wrapper_test.cpp
     ${_dir}/transfer/transfer_bounds_test.cpp
     # The loopback service, and the Linux elevation helper, launcher and signed demo worker.
     ${_dir}/protocol/worker_step_test.cpp
     # The worker's appended signature and the Linux signing tool, beside the loopback service.
     ${_dir}/transfer/worker_file_test.cpp
     # Owners, modes, links and the HOME and XDG_CACHE_HOME rules of the user's folders.
     ${_dir}/transfer/folders_test.cpp
     # errno texts, a pipe and a symbolic link.
     ${_dir}/transfer/paths_posix_test.cpp)

# The support the Windows tests compile: no loopback service (cpp-httplib, OpenSSL), no ELF files.
set(FRESHEN_WINDOWS_SUPPORT_SOURCES
    file_bytes.cpp
    isolated_store.cpp
    log_capture.cpp
    sample_product.cpp
    temp_env.cpp
    windows/isolated_store.cpp
    windows/run_process.cpp
    windows/temp_env.cpp)
