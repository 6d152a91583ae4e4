# SPDX-License-Identifier: GPL-3.0-or-later
# Build, decode and reject manifests with tallowin-manifest. -DTOOL=<path> -DWORK=<dir>
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/notes.txt "第一行\n修复问题")
file(WRITE ${WORK}/release.exe "the new version")
file(SHA256 ${WORK}/release.exe release_sha256)
execute_process(COMMAND ${TOOL} build --key KEYA --url "http://h/f/new%E7%89%88.exe" --version v1.2.0
                        --notes ${WORK}/notes.txt --file ${WORK}/release.exe --sequence 7 --forced
                        -o ${WORK}/update.version
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "build gave ${rc}")
endif()
execute_process(COMMAND ${TOOL} decode --key KEYA ${WORK}/update.version
                RESULT_VARIABLE rc OUTPUT_VARIABLE out)
# The four fields, then what the seal binds: the release file and the sequence.
set(expected "url: http://h/f/new%E7%89%88.exe\nversion: v1.2.0\nnotes: 第一行\n修复问题\nforced: 真\nforced update: yes\n"
             "file sha256: ${release_sha256}\nfile size: 15\nsequence: 7\n")
string(JOIN "" expected ${expected})
if(NOT rc EQUAL 0 OR NOT out STREQUAL expected)
  message(FATAL_ERROR "decode gave ${rc} and\n${out}\ninstead of\n${expected}")
endif()
# Another key, a trailing line break, a lower-case tag, a fifth field: exit 2.
file(READ ${WORK}/update.version manifest)
string(LENGTH "${manifest}" length)
math(EXPR cut "${length} - 9")
string(SUBSTRING "${manifest}" 0 ${cut} payload)
string(SUBSTRING "${manifest}" ${cut} 9 tag)
string(TOLOWER "${tag}" lowtag)
file(WRITE ${WORK}/crlf.version "${manifest}\r\n")
file(WRITE ${WORK}/lower.version "${payload}${lowtag}")
# "KEYA" XOR 0x10 is 5B 55 49 51: appending it and a field gives five fields.
file(WRITE ${WORK}/five.version "${payload}5B55495151${tag}")
foreach(case "--key;KEYB;${WORK}/update.version" "--key;KEYA;${WORK}/crlf.version"
             "--key;KEYA;${WORK}/five.version")
  execute_process(COMMAND ${TOOL} decode ${case} RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 2 OR NOT err MATCHES "not a valid manifest")
    message(FATAL_ERROR "decode ${case} gave ${rc}: ${err}")
  endif()
endforeach()
if(NOT tag STREQUAL lowtag)
  execute_process(COMMAND ${TOOL} decode --key KEYA ${WORK}/lower.version RESULT_VARIABLE rc)
  if(NOT rc EQUAL 2)
    message(FATAL_ERROR "a lower-case tag gave ${rc}")
  endif()
endif()
# Sealed with the build's own key into FILE.seal, and signed bare into FILE.sig
# for installations of v1.0.0; a manifest changed after sealing, one without its
# seal, or one without the signature those installations require, does not pass.
foreach(suffix seal sig)
  if(NOT EXISTS ${WORK}/update.version.${suffix})
    message(FATAL_ERROR "build wrote no update.version.${suffix}")
  endif()
endforeach()
string(SUBSTRING "${payload}" 2 -1 rest)
file(WRITE ${WORK}/forged.version "00${rest}${tag}")
file(COPY_FILE ${WORK}/update.version.seal ${WORK}/forged.version.seal)
file(COPY_FILE ${WORK}/update.version.sig ${WORK}/forged.version.sig)
file(COPY_FILE ${WORK}/update.version ${WORK}/unsigned.version)
file(COPY_FILE ${WORK}/update.version ${WORK}/unsigned-old.version)
file(COPY_FILE ${WORK}/update.version.seal ${WORK}/unsigned-old.version.seal)
file(COPY_FILE ${WORK}/update.version ${WORK}/seal-as-sig.version)
file(COPY_FILE ${WORK}/update.version.seal ${WORK}/seal-as-sig.version.seal)
file(COPY_FILE ${WORK}/update.version.seal ${WORK}/seal-as-sig.version.sig)
foreach(case "forged;seal" "unsigned;seal" "unsigned-old;v1.0.0" "seal-as-sig;v1.0.0")
  list(GET case 0 name)
  list(GET case 1 said)
  execute_process(COMMAND ${TOOL} decode --key KEYA ${WORK}/${name}.version
                  RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 2 OR NOT err MATCHES "${said}")
    message(FATAL_ERROR "decode of the ${name} manifest gave ${rc}: ${err}")
  endif()
endforeach()
file(WRITE ${WORK}/not-a-key.pem "not a key")
execute_process(COMMAND ${TOOL} build --key KEYA --signing-key ${WORK}/not-a-key.pem --url http://h/f
                        --version v1 --notes ${WORK}/notes.txt --file ${WORK}/release.exe -o ${WORK}/x.version
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(rc EQUAL 0 OR NOT err MATCHES "not an Ed25519 private key")
  message(FATAL_ERROR "a build with a bad signing key gave ${rc}: ${err}")
endif()
# A valid key that is not this build's: refused, nothing published.
file(WRITE ${WORK}/other-key.pem "-----BEGIN PRIVATE KEY-----
MC4CAQAwBQYDK2VwBCIEIJTaggSUqAKBAqhvgG0njXqxhsPB8AbtfixAphX4epEL
-----END PRIVATE KEY-----
")
execute_process(COMMAND ${TOOL} build --key KEYA --signing-key ${WORK}/other-key.pem --url http://h/f
                        --version v1 --notes ${WORK}/notes.txt --file ${WORK}/release.exe -o ${WORK}/other.version
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(rc EQUAL 0 OR NOT err MATCHES "not the signing key" OR EXISTS ${WORK}/other.version)
  message(FATAL_ERROR "a build signed with another key gave ${rc}: ${err}")
endif()
