# SPDX-License-Identifier: GPL-3.0-or-later
# Shared build rules: every target of ours goes through these functions, so
# warnings, the GBK execution charset and test settings live in one place.

option(TALLOWIN_WERROR "Treat compiler warnings as errors (the dev, ci and clang presets)" OFF)

set(TALLOWIN_COMPILE_OPTIONS -Wall -Wextra -Wpedantic)
if(TALLOWIN_WERROR)
  list(APPEND TALLOWIN_COMPILE_OPTIONS -Werror)
endif()

# Narrow string literals of our sources are GBK bytes: all text inside the
# system is code page 936. Strings handed to Qt use u"" literals instead.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # GB18030 gives the same bytes as GBK for every character GBK has, and unlike
  # GBK it can encode the "\u00b5s" literal inside libstdc++'s <chrono> (pulled
  # in by every QObject header), which GBK rejects.
  list(APPEND TALLOWIN_COMPILE_OPTIONS -fexec-charset=GB18030)
  set(TALLOWIN_LITERAL_LAUNCHER "")
elseif(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  # Clang encodes narrow literals in UTF-8 only. A launcher preprocesses each
  # source, writes the non-ASCII narrow literals as GB18030 escapes and compiles
  # the result, so both compilers give the same bytes.
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(TALLOWIN_LITERAL_LAUNCHER ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/gb18030-literals.py)
else()
  message(FATAL_ERROR "Tallowin builds with GCC or Clang; ${CMAKE_CXX_COMPILER_ID} cannot give GBK literals")
endif()

# Sanitizers for everything built here, tests and tools included (the asan preset).
set(TALLOWIN_SANITIZE "" CACHE STRING "Sanitizers to build with, e.g. address,undefined; empty for none")
if(TALLOWIN_SANITIZE)
  add_compile_options(-fsanitize=${TALLOWIN_SANITIZE} -fno-omit-frame-pointer
                      -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${TALLOWIN_SANITIZE})
endif()

function(tallowin_target_defaults target)
  target_compile_options(${target} PRIVATE ${TALLOWIN_COMPILE_OPTIONS})
  if(TALLOWIN_LITERAL_LAUNCHER)
    set_target_properties(${target} PROPERTIES
      CXX_COMPILER_LAUNCHER "${TALLOWIN_LITERAL_LAUNCHER};${CMAKE_CXX_COMPILER_LAUNCHER}")
    if(NOT CMAKE_CXX_COMPILER_LAUNCHER)
      set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER "${TALLOWIN_LITERAL_LAUNCHER}")
    endif()
  endif()
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
endfunction()

# tallowin_add_library(name [QT] SOURCES ... [LIBS ...]); QT runs moc on the sources.
function(tallowin_add_library name)
  cmake_parse_arguments(ARG "QT" "" "SOURCES;LIBS" ${ARGN})
  add_library(tallowin_${name} STATIC ${ARG_SOURCES})
  add_library(tallowin::${name} ALIAS tallowin_${name})
  tallowin_target_defaults(tallowin_${name})
  target_link_libraries(tallowin_${name} PUBLIC ${ARG_LIBS})
  if(ARG_QT)
    set_target_properties(tallowin_${name} PROPERTIES AUTOMOC ON)
  endif()
endfunction()

# tallowin_add_executable(name [QT] SOURCES ... [LIBS ...])
function(tallowin_add_executable name)
  cmake_parse_arguments(ARG "QT" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  tallowin_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  if(ARG_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
  endif()
endfunction()

# tallowin_add_translations(target TS file.ts... SOURCES file...)
# A command-line tool in the writer's language (tools/cli/Language.h): lrelease
# compiles each .ts and the program carries it as :/i18n/<name>.qm. The target
# update-translations runs lupdate, which brings the .ts files up to date with
# the texts of SOURCES (Tr(...), QCoreApplication::translate, QT_TRANSLATE_NOOP).
function(tallowin_add_translations target)
  cmake_parse_arguments(ARG "" "" "TS;SOURCES" ${ARGN})
  # Debian's qt6-l10n-tools, beside Qt's other programs.
  find_program(TALLOWIN_LRELEASE lrelease HINTS "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_BINS}" REQUIRED)
  find_program(TALLOWIN_LUPDATE lupdate HINTS "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_BINS}" REQUIRED)
  set(compiled)
  set(sources)
  foreach(ts IN LISTS ARG_TS)
    get_filename_component(name "${ts}" NAME_WE)
    set(qm "${CMAKE_CURRENT_BINARY_DIR}/i18n/${name}.qm")
    add_custom_command(OUTPUT "${qm}"
      COMMAND ${TALLOWIN_LRELEASE} -silent "${CMAKE_CURRENT_SOURCE_DIR}/${ts}" -qm "${qm}"
      DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${ts}" VERBATIM)
    list(APPEND compiled "${qm}")
    list(APPEND sources "${CMAKE_CURRENT_SOURCE_DIR}/${ts}")
  endforeach()
  qt_add_resources(${target} "${target}_translations" PREFIX "/i18n" BASE "${CMAKE_CURRENT_BINARY_DIR}/i18n"
    FILES ${compiled})
  # A test that carries a tool's translation leaves it to the tool's lupdate.
  if(NOT ARG_SOURCES)
    return()
  endif()
  if(NOT TARGET update-translations)
    add_custom_target(update-translations)
  endif()
  add_custom_target(update-translations-${target}
    COMMAND ${TALLOWIN_LUPDATE} -silent -locations none -tr-function-alias translate+=Tr ${ARG_SOURCES} -ts ${sources}
    WORKING_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" VERBATIM)
  add_dependencies(update-translations update-translations-${target})
endfunction()

# tallowin_add_test(name SOURCES ... [LIBS ...] [GUI] [WEBENGINE] [TIMEOUT s] [LABELS ...])
# GUI tests get the offscreen platform and the WebEngine settings for headless root runs,
# and the label "gui"; WEBENGINE (tests that run Chromium) implies GUI and adds "webengine".
function(tallowin_add_test name)
  cmake_parse_arguments(ARG "GUI;WEBENGINE" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(ARG_WEBENGINE)
    set(ARG_GUI TRUE)
    list(APPEND ARG_LABELS webengine)
  endif()
  if(ARG_GUI)
    list(APPEND ARG_LABELS gui)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  tallowin_target_defaults(${name})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    TALLOWIN_TEST_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures"
    TALLOWIN_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    TALLOWIN_BINARY_DIR="${PROJECT_BINARY_DIR}")
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  add_test(NAME ${name} COMMAND ${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS "${ARG_LABELS}")
  if(ARG_GUI)
    file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/xdg-runtime)
    file(CHMOD ${PROJECT_BINARY_DIR}/xdg-runtime DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT
      "QT_QPA_PLATFORM=offscreen;QTWEBENGINE_DISABLE_SANDBOX=1;QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu --no-sandbox;XDG_RUNTIME_DIR=${PROJECT_BINARY_DIR}/xdg-runtime")
  endif()
  if(ARG_WEBENGINE AND TALLOWIN_SANITIZE)
    # Chromium inside Qt WebEngine frees some objects through a base of another
    # size (sized delete); that check alone is off where Chromium runs in-process.
    set_tests_properties(${name} PROPERTIES ENVIRONMENT_MODIFICATION
      "ASAN_OPTIONS=string_append::new_delete_type_mismatch=0")
  endif()
endfunction()

