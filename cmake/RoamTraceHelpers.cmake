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
# ROAMTRACE_SOURCE_DIR and scratch space through ROAMTRACE_BINARY_DIR.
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

function(roamtrace_test_program name sources)
  find_package(GTest REQUIRED)
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    ROAMTRACE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    ROAMTRACE_BINARY_DIR="${PROJECT_BINARY_DIR}"
    ROAMTRACE_PROJECT_VERSION="${PROJECT_VERSION}")
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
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
