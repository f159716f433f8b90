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

# The program's resources (icons, style sheet), compiled into each program
# and into the tests that need them.
file(GLOB ZS_RESOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/*.qrc)

# zs_add_tests(<library> [EXTRA <libs...>] [RESOURCES])
# Every tst_*.cpp in the current folder becomes one Qt Test program that
# CTest runs headless.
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

function(zs_add_tests lib)
  cmake_parse_arguments(ARG "RESOURCES" "" "EXTRA" ${ARGN})
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
  foreach(_t ${_tests})
    get_filename_component(_name ${_t} NAME_WE)
    set(_extra_src)
    if(ARG_RESOURCES)
      set(_extra_src ${ZS_RESOURCES})
    endif()
    add_executable(${_name} ${_t} ${_extra_src})
    target_link_libraries(${_name} PRIVATE ${lib} zs_testsupport Qt5::Test ${ARG_EXTRA})
    add_test(NAME ${_name} COMMAND ${_name})
    zs_test_environment(${_name})
    set_tests_properties(${_name} PROPERTIES
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      TIMEOUT 300
      ENVIRONMENT "${ZS_TEST_ENV}")
    zs_fresh_config(${_name})
  endforeach()
endfunction()
