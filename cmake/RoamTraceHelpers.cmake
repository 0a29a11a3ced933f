# Conventions shared by every directory. A folder that should hold sources and holds none is a
# configure error: a build must never lose a library or a test program quietly.

# roamtrace_sources(VAR DIR) - the .cpp files directly in DIR; at least one.
function(roamtrace_sources var dir)
  file(GLOB _src CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT _src)
    message(FATAL_ERROR "no sources (*.cpp) in ${dir}")
  endif()
  set(${var} ${_src} PARENT_SCOPE)
endfunction()

# roamtrace_test(NAME DIR LIBS...) - one GoogleTest program from the .cpp files in DIR,
# registered with CTest case by case. Tests find their fixtures (tests/fixtures) through
# ROAMTRACE_SOURCE_DIR and the files the build makes (demo maps) through ROAMTRACE_BINARY_DIR;
# they write only into tests/support/ScratchDir folders, under ROAMTRACE_TEST_SCRATCH.
function(roamtrace_test name dir)
  roamtrace_sources(_src ${dir})
  roamtrace_test_program(${name} "${_src}" ${ARGN})
endfunction()

# roamtrace_layered_test(NAME DIR LAYERSFILE LIBS...) - as roamtrace_test, from DIR's sub-folder
# of each layer named in LAYERSFILE (one per line, lowest first); each must hold sources.
function(roamtrace_layered_test name dir layers)
  file(STRINGS ${layers} _layers REGEX "^[a-z]+$")
  set(_all "")
  foreach(layer ${_layers})
    roamtrace_sources(_src ${dir}/${layer})
    list(APPEND _all ${_src})
  endforeach()
  roamtrace_test_program(${name} "${_all}" ${ARGN})
endfunction()

# The environment of every test CTest runs: the offscreen platform, the scratch root in the build
# tree, and a home there for whatever runs outside a test program's main (which gives each case a
# home of its own: tests/support/CaseEnvironment.h). A list, for set_tests_properties(ENVIRONMENT).
function(roamtrace_test_environment var)
  set(_scratch ${PROJECT_BINARY_DIR}/test-scratch)
  set(_home ${_scratch}/ctest-home)
  file(MAKE_DIRECTORY ${_home}/.config ${_home}/.local/share ${_home}/.cache ${_home}/runtime)
  file(CHMOD ${_home}/runtime DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  set(${var}
    "QT_QPA_PLATFORM=offscreen"
    "ROAMTRACE_TEST_SCRATCH=${_scratch}"
    "HOME=${_home}"
    "XDG_CONFIG_HOME=${_home}/.config"
    "XDG_DATA_HOME=${_home}/.local/share"
    "XDG_CACHE_HOME=${_home}/.cache"
    "XDG_RUNTIME_DIR=${_home}/runtime"
    # No test talks to the machine's system bus: one that needs logind starts its own.
    "DBUS_SYSTEM_BUS_ADDRESS=unix:path=${_scratch}/no-system-bus"
    PARENT_SCOPE)
endfunction()

# roamtrace_precompile(LEVEL TARGET...) - precompiled headers for TARGETs: the standard headers
# and, for LEVEL core, gui or widgets, the Qt classes of that module and those below it that most
# sources include (LEVEL std: none). Each source otherwise parses them anew, which is most of a
# build's time on a small machine. Sources still include what they use: a build with
# -DROAMTRACE_PCH=OFF compiles each file alone.
function(roamtrace_precompile level)
  if(NOT ROAMTRACE_PCH)
    return()
  endif()
  set(_headers <algorithm> <functional> <memory> <optional> <string> <vector>)
  if(level MATCHES "^(core|gui|widgets)$")
    list(APPEND _headers <QByteArray> <QDir> <QFile> <QFileInfo> <QList> <QObject> <QPointer> <QString>
         <QStringList> <QTimer> <QVariant>)
  endif()
  if(level MATCHES "^(gui|widgets)$")
    list(APPEND _headers <QColor> <QFontMetrics> <QImage> <QPainter> <QPen> <QPoint> <QRect> <QSize>
         <QTransform>)
  endif()
  if(level STREQUAL "widgets")
    list(APPEND _headers <QAction> <QApplication> <QCheckBox> <QComboBox> <QDialog> <QKeyEvent> <QLabel>
         <QLineEdit> <QMenu> <QPushButton> <QVBoxLayout> <QWidget>)
  endif()
  if(NOT level MATCHES "^(std|core|gui|widgets)$")
    message(FATAL_ERROR "roamtrace_precompile: unknown level ${level}")
  endif()
  foreach(_target ${ARGN})
    target_precompile_headers(${_target} PRIVATE ${_headers})
  endforeach()
endfunction()

# roamtrace_test_program(NAME SOURCES LIBS... [QT LEVEL] [LABELS LABEL...]) - the program behind
# roamtrace_test; QT is the roamtrace_precompile level of the Qt it uses (none by default);
# LABELS are given to each of its cases (scripts/test runs some labels twice). The test sources
# are compiled without optimisation whatever the build type: they drive the libraries, which keep
# theirs, and GoogleTest's expanded macros are most of what an optimiser would chew on.
function(roamtrace_test_program name sources)
  cmake_parse_arguments(PARSE_ARGV 2 _arg "" "QT" "LABELS")
  find_package(GTest REQUIRED)
  if(NOT TARGET roamtrace_test_main)
    add_library(roamtrace_test_main STATIC ${PROJECT_SOURCE_DIR}/tests/support/TestMain.cpp)
    target_include_directories(roamtrace_test_main PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(roamtrace_test_main PUBLIC GTest::gtest)
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${_arg_UNPARSED_ARGUMENTS} GTest::gtest GTest::gmock roamtrace_test_main)
  target_compile_options(${name} PRIVATE -O0)
  if(_arg_QT)
    roamtrace_precompile(${_arg_QT} ${name})
  else()
    roamtrace_precompile(std ${name})
  endif()
  if(ROAMTRACE_PCH)
    target_precompile_headers(${name} PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
  endif()
  target_compile_definitions(${name} PRIVATE
    ROAMTRACE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    ROAMTRACE_BINARY_DIR="${PROJECT_BINARY_DIR}"
    ROAMTRACE_PROJECT_VERSION="${PROJECT_VERSION}")
  include(GoogleTest)
  set(_labels "")
  if(_arg_LABELS)
    set(_labels PROPERTIES LABELS "${_arg_LABELS}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 ${_labels})
  # The environment is set once CTest has read the discovered cases: the discovery's own
  # PROPERTIES would split a list of variables at its ";".
  roamtrace_test_environment(_environment)
  set(_script ${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cmake)
  file(WRITE ${_script}
    "foreach(_case IN LISTS ${name}_TESTS)\n"
    "  set_tests_properties(\"\${_case}\" PROPERTIES ENVIRONMENT [==[${_environment}]==])\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_script})
endfunction()

# roamtrace_label_cases(TARGET LABEL FILES...) - the CTest label LABEL for those cases of TARGET
# whose suite is named after one of FILES (FooTest.cpp holds the suite FooTest), set once CTest
# has read the discovered cases. Call it in the folder that registered TARGET.
function(roamtrace_label_cases target label)
  set(_suites "")
  foreach(f ${ARGN})
    get_filename_component(_suite ${f} NAME_WE)
    list(APPEND _suites ${_suite})
  endforeach()
  list(JOIN _suites "|" _any)
  set(_script ${CMAKE_CURRENT_BINARY_DIR}/${target}_${label}_labels.cmake)
  file(WRITE ${_script}
    "foreach(_case IN LISTS ${target}_TESTS)\n"
    "  if(_case MATCHES \"(^|/)(${_any})\\\\.\")\n"
    "    set_tests_properties(\"\${_case}\" PROPERTIES LABELS ${label})\n"
    "  endif()\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_script})
endfunction()

# roamtrace_link_check(LIB) - a small program built with every object of the static library LIB
# (whole archive) and otherwise only what LIB links itself: the layers below it. A function
# that LIB declares and a library above it defines (or that nothing defines) then fails the
# build with "undefined reference", instead of only the first program that happens to call it.
function(roamtrace_link_check lib)
  set(_main ${PROJECT_BINARY_DIR}/roamtrace_link_check.cpp)
  if(NOT EXISTS ${_main})
    file(WRITE ${_main} "// Linked with one library's every object; see roamtrace_link_check.\nint main() { return 0; }\n")
  endif()
  add_executable(${lib}_link_check ${_main})
  target_link_libraries(${lib}_link_check PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${lib}>")
  set_target_properties(${lib}_link_check PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF
                        RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/link-check)
endfunction()
