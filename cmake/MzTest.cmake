# mz_add_test(<name> SOURCES <files...> LIBS <targets...> LABELS <labels...> [THREADS])
# One GoogleTest binary, discovered by CTest when the tests run (not at build time, so a
# sanitizer build stays fast), with the environment every test of the system expects.
#
# LABELS say what a test needs (unit, pty, daemon, e2e, ui) so that `ctest -L pty` runs one
# kind. THREADS marks a binary whose code runs threads: it gets the label "threads", and it is
# the only kind a ThreadSanitizer build (MZ_TSAN) makes; `mz_thread_tests` builds them all.
if(NOT TARGET mz_thread_tests)
  add_custom_target(mz_thread_tests)
endif()

function(mz_add_test name)
  if(NOT MZ_BUILD_TESTS OR MZ_FUZZ)
    return()
  endif()
  cmake_parse_arguments(T "THREADS" "" "SOURCES;LIBS;LABELS" ${ARGN})
  if(MZ_TSAN AND NOT T_THREADS)
    return()
  endif()
  if(NOT T_LABELS)
    message(FATAL_ERROR "mz_add_test(${name}): give the test's LABELS")
  endif()
  set(labels ${T_LABELS})
  if(T_THREADS)
    list(APPEND labels threads)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    MZ_SOURCE_DATA_DIR="${MZ_SOURCE_DATA_DIR}"
    MZ_BUILD_DIR="${CMAKE_BINARY_DIR}"
    MZ_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
  add_dependencies(${name} mz_data)
  if(T_THREADS)
    add_dependencies(mz_thread_tests ${name})
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300)
  # Discovery flattens list-valued PROPERTIES, so labels and environment are set by a script
  # that CTest reads after the discovered tests, on the list that discovery leaves.
  set(props ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake)
  file(WRITE ${props}
    "if(DEFINED ${name}_TESTS)\n"
    "  set_tests_properties(\${${name}_TESTS} PROPERTIES\n"
    "    LABELS [==[${labels}]==]\n"
    "    ENVIRONMENT [==[${MZ_TEST_ENVIRONMENT}]==])\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${props})
endfunction()

# Programs that a test starts (the daemon, a test driver process) must be built with the tests
# that start them, in a ThreadSanitizer build too.
function(mz_test_needs name)
  if(TARGET ${name})
    add_dependencies(${name} ${ARGN})
  endif()
endfunction()
