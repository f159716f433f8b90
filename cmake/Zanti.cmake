# zs_add_library(<name> [DEPS <targets...>])
# One static library per source folder, built from every .cpp/.h in it
# (main.cpp excluded: it belongs to the folder's program, if any).
function(zs_add_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(FILTER _src EXCLUDE REGEX "/main\\.cpp$")
  if(_src)
    add_library(${name} STATIC ${_src})
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# The program's resources (icons, style sheet), compiled once into an object
# library: its objects go into each program and test that links it, so every
# resource registers itself at start (a static library would let the linker drop them).
file(GLOB ZS_RESOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/*.qrc)
add_library(zs_resources OBJECT ${ZS_RESOURCES})

# How long one test may take: the sanitizer build runs several times slower.
if(ZS_SANITIZE)
  set(ZS_TEST_TIMEOUT 900)
else()
  set(ZS_TEST_TIMEOUT 600)
endif()

# zs_sanitize_test(<test> <target>): the test also runs in the sanitizer build
# (CTest label "sanitize"); its program joins the target zs_sanitize_tests.
function(zs_sanitize_test test target)
  set_property(TEST ${test} APPEND PROPERTY LABELS sanitize)
  set_property(GLOBAL APPEND PROPERTY ZS_SANITIZE_TARGETS ${target})
endfunction()

# The environment every test runs in: headless, a settings folder of its own,
# and where the source and build trees are.
function(zs_test_environment name)
  set(_env "XDG_CONFIG_HOME=${CMAKE_CURRENT_BINARY_DIR}/${name}.config;QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software;QTWEBENGINE_DISABLE_SANDBOX=1;ZS_SOURCE_DIR=${CMAKE_SOURCE_DIR};ZS_BINARY_DIR=${CMAKE_BINARY_DIR}")
  if(ZS_SANITIZE)
    list(APPEND _env "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0"
                     "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
  endif()
  set(ZS_TEST_ENV "${_env}" PARENT_SCOPE)
endfunction()

# zs_fresh_config(<test>): the test's settings folder is emptied before every run, so
# that nothing an earlier run stored reaches this one.
function(zs_fresh_config name)
  add_test(NAME ${name}_fresh_config
           COMMAND ${CMAKE_COMMAND} -E rm -rf ${CMAKE_CURRENT_BINARY_DIR}/${name}.config)
  set_tests_properties(${name}_fresh_config PROPERTIES FIXTURES_SETUP ${name}_config)
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED ${name}_config)
endfunction()

# zs_add_tests(<library> [EXTRA <libs...>] [RESOURCES] [UNSANITIZED <tests...>])
# Every tst_*.cpp in the current folder becomes one Qt Test program that
# CTest runs headless. Each also runs under the sanitizers, except those named
# after UNSANITIZED (tests whose subject is one of our web pages: their code runs
# inside the web engine, which the sanitizers do not see).
function(zs_add_tests lib)
  cmake_parse_arguments(ARG "RESOURCES" "" "EXTRA;UNSANITIZED" ${ARGN})
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
  foreach(_t ${_tests})
    get_filename_component(_name ${_t} NAME_WE)
    add_executable(${_name} ${_t})
    target_link_libraries(${_name} PRIVATE ${lib} zs_testsupport Qt5::Test ${ARG_EXTRA})
    if(ARG_RESOURCES)
      target_link_libraries(${_name} PRIVATE zs_resources)
    endif()
    add_test(NAME ${_name} COMMAND ${_name})
    zs_test_environment(${_name})
    set_tests_properties(${_name} PROPERTIES
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      TIMEOUT ${ZS_TEST_TIMEOUT}
      ENVIRONMENT "${ZS_TEST_ENV}")
    zs_fresh_config(${_name})
    if(NOT _name IN_LIST ARG_UNSANITIZED)
      zs_sanitize_test(${_name} ${_name})
    endif()
  endforeach()
endfunction()
