# SPDX-License-Identifier: GPL-3.0-or-later
# Runs tallowin-analyse once and checks its exit status and output.
#   -DANALYSE=<binary> -DARGS=<arguments joined by ","> -DEXPECT_RC=<n>
#   [-DEXPECT_STDOUT_FILE=<file>]  stdout must equal the file
#   With EXPECT_RC other than 0: stdout must be empty and stderr must say something.
#   @fifo@ and @large@ in ARGS stand for a named pipe nobody writes to and a file
#   of 16 MB and a byte, made in -DWORK=<dir>.
string(REPLACE "," ";" args "${ARGS}")
if(args MATCHES "@fifo@|@large@")
  file(REMOVE_RECURSE ${WORK})
  file(MAKE_DIRECTORY ${WORK})
  execute_process(COMMAND mkfifo ${WORK}/page.html COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND truncate -s 16777217 ${WORK}/large.html COMMAND_ERROR_IS_FATAL ANY)
  list(TRANSFORM args REPLACE "@fifo@" "${WORK}/page.html")
  list(TRANSFORM args REPLACE "@large@" "${WORK}/large.html")
endif()
execute_process(COMMAND ${ANALYSE} ${args}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc STREQUAL EXPECT_RC)
  message(FATAL_ERROR "exit status ${rc} instead of ${EXPECT_RC}\nstdout:\n${out}\nstderr:\n${err}")
endif()
if(DEFINED EXPECT_STDOUT_FILE)
  file(READ ${EXPECT_STDOUT_FILE} expected)
  if(NOT out STREQUAL expected)
    message(FATAL_ERROR "stdout:\n${out}\ninstead of:\n${expected}")
  endif()
endif()
if(NOT EXPECT_RC EQUAL 0)
  if(NOT out STREQUAL "")
    message(FATAL_ERROR "stdout should stay empty on failure, gave:\n${out}")
  endif()
  if(err STREQUAL "")
    message(FATAL_ERROR "no message on stderr")
  endif()
endif()
