# Test helpers shared by every folder of tests/.
#
# korvex_add_test(name SOURCES a.cpp ... LIBS lib ... [GUI] [OFFSCREEN] [LABELS l ...] [TIMEOUT s])
#   One GoogleTest executable, one ctest entry. OFFSCREEN runs it on Qt's offscreen
#   platform; GUI runs it under a fresh Xvfb server (xvfb-run).
#
# korvex_add_fuzzer(name SOURCE f.cpp LIBS lib ... CORPUS dir)
#   With KORVEX_FUZZ (clang): a libFuzzer binary run for KORVEX_FUZZ_SECONDS on the corpus.
#   Otherwise: the same entry point linked with a replay driver that feeds it every file of
#   the corpus, so the ordinary sanitized build proves the seeds run clean.

include(CTest)
set(KORVEX_FUZZ_SECONDS 20 CACHE STRING "Seconds each fuzzer runs in the test command")

find_package(GTest REQUIRED)

add_custom_target(fuzzers)

function(korvex_add_test name)
  cmake_parse_arguments(T "GUI;OFFSCREEN" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(KORVEX_FUZZ)
    # The fuzz build makes only the fuzzers; the target still exists so that folders may
    # add dependencies and libraries to it.
    add_executable(${name} EXCLUDE_FROM_ALL ${T_SOURCES})
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock pthread)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE
    KORVEX_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data"
    KORVEX_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
    KORVEX_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  if(T_GUI)
    add_test(NAME ${name} COMMAND xvfb-run -a -s "-screen 0 1920x1200x24" $<TARGET_FILE:${name}>)
    # xvfb-run -a picks its display by looking for a free lock file, which two starting at
    # once can both take; GUI tests therefore never start together.
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK xvfb)
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  set(env "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0")
  if(T_OFFSCREEN)
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
  endif()
  list(APPEND env "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp")
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}")
  if(T_TIMEOUT)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT})
  else()
    set_tests_properties(${name} PROPERTIES TIMEOUT 300)
  endif()
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()

function(korvex_add_fuzzer name)
  cmake_parse_arguments(F "" "SOURCE;CORPUS" "LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCE})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  add_dependencies(fuzzers ${name})
  if(KORVEX_FUZZ)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set(work ${CMAKE_BINARY_DIR}/fuzz-corpus/${name})
    add_test(NAME ${name}
      COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
              sh -c "mkdir -p '${work}' && exec $<TARGET_FILE:${name}> -max_total_time=${KORVEX_FUZZ_SECONDS} -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 '${work}' '${F_CORPUS}'")
    set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 600)
  else()
    target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/fuzz/replay_main.cpp)
    add_test(NAME ${name} COMMAND ${name} ${F_CORPUS})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
  endif()
endfunction()
