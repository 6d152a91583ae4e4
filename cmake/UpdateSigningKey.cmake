# SPDX-License-Identifier: GPL-3.0-or-later
# The public key the application checks update.version's signature against
# (TALLOWIN_UPDATE_KEY_BUILT) and, for tallowin-manifest, the private key it signs
# with by default (TALLOWIN_UPDATE_SIGNING_KEY_FILE).
#
# A build without an update host needs no key. One with an update host and no
# TALLOWIN_UPDATE_PUBLIC_KEY (the demo, the tests, a developer's build) gets a
# throw-away key pair made once in its build folder; a release names the
# project's public key and signs with the private key kept elsewhere.
set(TALLOWIN_UPDATE_KEY_BUILT "${TALLOWIN_UPDATE_PUBLIC_KEY}")
set(TALLOWIN_UPDATE_SIGNING_KEY_FILE "")
if(TALLOWIN_UPDATE_PUBLIC_KEY AND NOT TALLOWIN_UPDATE_PUBLIC_KEY MATCHES "^[0-9a-fA-F]+$")
  message(FATAL_ERROR "TALLOWIN_UPDATE_PUBLIC_KEY is not hexadecimal")
endif()
if(TALLOWIN_UPDATE_PUBLIC_KEY)
  string(LENGTH "${TALLOWIN_UPDATE_PUBLIC_KEY}" key_length)
  if(NOT key_length EQUAL 64)
    message(FATAL_ERROR "TALLOWIN_UPDATE_PUBLIC_KEY must be 64 hexadecimal digits (a raw Ed25519 key)")
  endif()
elseif(TALLOWIN_UPDATE_HOST)
  find_program(TALLOWIN_OPENSSL_PROGRAM openssl REQUIRED)
  set(key_file ${PROJECT_BINARY_DIR}/update-signing-key.pem)
  if(NOT EXISTS ${key_file})
    execute_process(COMMAND ${TALLOWIN_OPENSSL_PROGRAM} genpkey -algorithm ed25519 -out ${key_file}
                    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "openssl could not make the throw-away update signing key")
    endif()
    file(CHMOD ${key_file} PERMISSIONS OWNER_READ OWNER_WRITE)
  endif()
  # The public key's DER form ends in the 32 raw bytes of the key.
  execute_process(COMMAND ${TALLOWIN_OPENSSL_PROGRAM} pkey -in ${key_file} -pubout -outform DER
                          -out ${PROJECT_BINARY_DIR}/update-signing-key.pub.der
                  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "openssl could not read ${key_file}")
  endif()
  file(READ ${PROJECT_BINARY_DIR}/update-signing-key.pub.der der HEX)
  string(LENGTH "${der}" der_length)
  math(EXPR start "${der_length} - 64")
  string(SUBSTRING "${der}" ${start} 64 TALLOWIN_UPDATE_KEY_BUILT)
  set(TALLOWIN_UPDATE_SIGNING_KEY_FILE ${key_file})
  message(STATUS "Update manifests are signed with the throw-away key ${key_file}; "
                 "a release sets TALLOWIN_UPDATE_PUBLIC_KEY")
endif()
