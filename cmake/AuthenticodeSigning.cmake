# Authenticode signatures (osslsigncode) for the Windows tests: a program signed with a code-signing
# certificate of the test PKI, which the system's trust check verifies.
find_program(FRESHEN_OSSLSIGNCODE osslsigncode REQUIRED)

# freshen_authenticode_sign(OUTPUT <file> PROGRAM <target> SIGNER <name>)
# Signs the file of PROGRAM with the test PKI's <name>.pem and <name>.key into OUTPUT (made anew, its
# folder created), again whenever the program or the certificate changes. A custom target of the
# caller's folder must depend on OUTPUT.
function(freshen_authenticode_sign)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "OUTPUT;PROGRAM;SIGNER" "")
  if(NOT arg_OUTPUT OR NOT arg_PROGRAM OR NOT arg_SIGNER OR arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "freshen_authenticode_sign: takes OUTPUT, PROGRAM and SIGNER, each once")
  endif()
  set(certificate ${FRESHEN_TEST_PKI_DIR}/${arg_SIGNER}.pem)
  set(key ${FRESHEN_TEST_PKI_DIR}/${arg_SIGNER}.key)
  get_filename_component(folder ${arg_OUTPUT} DIRECTORY)
  add_custom_command(
    OUTPUT ${arg_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${arg_OUTPUT}
    COMMAND ${FRESHEN_OSSLSIGNCODE} sign -certs ${certificate} -key ${key} -h sha256
            -in $<TARGET_FILE:${arg_PROGRAM}> -out ${arg_OUTPUT}
    DEPENDS ${arg_PROGRAM} freshen_test_pki ${certificate} ${key}
    COMMENT "Signing ${arg_PROGRAM} as ${arg_SIGNER} (Authenticode)"
    VERBATIM)
endfunction()
