# Helpers shared by every folder's CMakeLists.txt.
include(GoogleTest)

# tw_library(NAME SOURCES ... [LIBS ...]): a folder's library; its headers are included
# from the source root, e.g. #include "platform/base/clock.h".
function(tw_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# tw_test(NAME SOURCES ... [LIBS ...]): a GoogleTest program; each test case runs as its own
# process with a fresh TARNWICK_HOME (see tests/support/test_main.cpp).
function(tw_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE tw_test_main ${ARG_LIBS})
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# tw_fuzzer(NAME SOURCES ... [LIBS ...]): a libFuzzer target (LLVMFuzzerTestOneInput). With
# TW_FUZZ it links libFuzzer; otherwise a small driver replays fuzz/corpus/NAME as a test.
function(tw_fuzzer name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    if(TW_FUZZ)
        target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    else()
        target_link_libraries(${name} PRIVATE tw_fuzz_replay)
        add_test(NAME fuzz.${name}
            COMMAND ${name} ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name})
    endif()
endfunction()

# tw_bench(NAME SOURCES ... [LIBS ...]): a Google Benchmark program (not run by ctest).
function(tw_bench name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    if(NOT TARGET benchmark::benchmark)
        return()
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE benchmark::benchmark ${ARG_LIBS})
endfunction()
