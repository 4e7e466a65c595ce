# mz_add_fuzzer(<name> SOURCES <files...> LIBS <targets...>)
# A fuzz target of a reader of outside bytes: <files> define LLVMFuzzerTestOneInput. Its seed
# inputs are in fuzz/corpus/<name>/ and the minimised inputs of mended crashes in
# fuzz/regress/<name>/, beside the calling CMakeLists.txt.
#
# In the ordinary test build every seed and regress input is replayed through the target
# (test "fuzz_replay.<name>", with the build's sanitizers). With MZ_FUZZ (clang) the target is
# a libFuzzer program <name>_fuzz, and test "fuzz.<name>" runs it for MZ_FUZZ_SECONDS from
# its seeds; `mz_fuzzers` builds them all.
if(NOT TARGET mz_fuzzers)
  add_custom_target(mz_fuzzers)
endif()

function(mz_add_fuzzer name)
  if(NOT MZ_BUILD_TESTS OR MZ_TSAN)
    return()
  endif()
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${name})
  set(regress ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/regress/${name})
  set(inputs ${corpus})
  if(EXISTS ${regress})
    list(APPEND inputs ${regress})
  endif()
  string(REPLACE ";" "\\;" environment "${MZ_TEST_ENVIRONMENT}")
  if(MZ_FUZZ)
    add_executable(${name}_fuzz ${F_SOURCES})
    target_link_libraries(${name}_fuzz PRIVATE ${F_LIBS})
    target_link_options(${name}_fuzz PRIVATE -fsanitize=fuzzer)
    add_dependencies(mz_fuzzers ${name}_fuzz)
    # New inputs go to a folder of the build; the source tree's seeds are only read.
    set(work ${CMAKE_BINARY_DIR}/fuzz-work/${name})
    set(artifacts ${CMAKE_BINARY_DIR}/fuzz-artifacts)
    file(MAKE_DIRECTORY ${work} ${artifacts})
    add_test(NAME fuzz.${name}
      COMMAND ${name}_fuzz -max_total_time=${MZ_FUZZ_SECONDS} -timeout=10 -rss_limit_mb=2048
              -print_final_stats=1 -artifact_prefix=${artifacts}/${name}- ${work} ${inputs})
    set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz TIMEOUT 600
      ENVIRONMENT "${environment}")
  else()
    add_executable(${name}_replay ${F_SOURCES} ${PROJECT_SOURCE_DIR}/cmake/fuzz_replay_main.cpp)
    target_link_libraries(${name}_replay PRIVATE ${F_LIBS})
    add_dependencies(${name}_replay mz_data)
    add_test(NAME fuzz_replay.${name} COMMAND ${name}_replay ${inputs})
    set_tests_properties(fuzz_replay.${name} PROPERTIES LABELS "unit;fuzz"
      ENVIRONMENT "${environment}")
  endif()
endfunction()
