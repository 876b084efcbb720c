# Build helpers shared by every module.

option(WDL_SANITIZE "Sanitizers to build with (address,undefined or thread)" "")
if(WDL_SANITIZE)
  add_compile_options(-fsanitize=${WDL_SANITIZE} -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${WDL_SANITIZE})
  if(WDL_SANITIZE MATCHES "undefined")
    add_compile_options(-fno-sanitize-recover=undefined)
  endif()
endif()

# Tests that must also pass under ThreadSanitizer get the label "tsan";
# scripts/test builds the target "tsan-tests" in a separate TSan tree and runs
# only that label there.
add_custom_target(tsan-tests)

# wdl_add_test(NAME <name> SOURCES <files...> [LIBS <libs...>] [LABELS <labels...>]
#              [TIMEOUT <seconds>] [SERIAL])
# Builds one GoogleTest executable and registers it with CTest as a single test
# (gtest_discover_tests would run every binary at build time, which doubles the
# cost of the sanitizer builds).
function(wdl_add_test)
  cmake_parse_arguments(T "SERIAL" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} wdltestsupport GTest::gtest GTest::gmock GTest::gtest_main)
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_test(NAME ${T_NAME} COMMAND ${T_NAME} --gtest_brief=1)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "WDL_BIN_DIR=${WDL_OUTPUT_DIR};WDL_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  if(T_LABELS)
    set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}")
    if("tsan" IN_LIST T_LABELS)
      add_dependencies(tsan-tests ${T_NAME})
    endif()
  endif()
  if(T_SERIAL)
    set_tests_properties(${T_NAME} PROPERTIES RUN_SERIAL TRUE)
  endif()
endfunction()

# wdl_add_benchmark(NAME <name> SOURCES <files...> [LIBS <libs...>])
option(WDL_BENCHMARKS "Build the benchmarks" ON)
function(wdl_add_benchmark)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT benchmark_FOUND OR NOT WDL_BENCHMARKS)
    return()
  endif()
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark)
  set_target_properties(${B_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# The libFuzzer harnesses of tests/fuzz, in a tree of their own built with
# clang (scripts/test makes it as build/fuzz). Every library of that tree is
# instrumented for coverage and built with ASan and UBSan, so the harnesses
# see into the code they drive; only the harnesses link the fuzzer's main.
option(WDL_FUZZ "Build the libFuzzer harnesses (clang only)" OFF)
if(WDL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "WDL_FUZZ needs clang (-DCMAKE_CXX_COMPILER=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined
                      -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
