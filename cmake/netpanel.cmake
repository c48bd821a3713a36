# Helpers shared by the folder CMakeLists.

# netpanel_library(NAME DIR [DEPS ...]): a static library of every .cpp in DIR.
function(netpanel_library name)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    if(sources)
        add_library(${name} STATIC ${sources})
        target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
        target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    else()
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
        target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    endif()
endfunction()

# netpanel_test(NAME DIR [DEPS ...]): one GoogleTest program of every .cpp in DIR, each test a CTest
# test. Discovery runs before the tests, not at build time, so sanitizer builds stay quick to link.
# Parameterised tests are named by their name generators ("Cases/X.Y/RegisteredIdWins"), never by
# the printed bytes of their parameter.
function(netpanel_test name)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    if(NOT sources)
        return()
    endif()
    add_executable(${name} ${sources})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
        PROPERTIES ENVIRONMENT "NETPANEL_TEST_BINARY_DIR=${PROJECT_BINARY_DIR}")
endfunction()

# netpanel_bench(NAME SOURCE [DEPS ...]): a Google Benchmark program, smoke-run by CTest.
function(netpanel_bench name source)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    add_executable(${name} ${source})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
    if(NETPANEL_BUILD_TESTS)
        add_test(NAME ${name}.smoke COMMAND ${name} --benchmark_min_time=0.001)
    endif()
endfunction()

# netpanel_fuzz(NAME SOURCE [DEPS ...]): a libFuzzer target. With clang it links libFuzzer and CTest
# runs it for a bounded time from a fixed seed, so a run sees the same inputs every time (a slower
# machine sees fewer of them); with other compilers it links a small driver that replays the seed
# corpus and a fixed number of pseudo-random inputs, so the target is still built and exercised.
set(NETPANEL_FUZZ_SECONDS 10 CACHE STRING "Seconds each fuzz target runs under CTest (clang builds)")
function(netpanel_fuzz name source)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    add_executable(${name} ${source})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS})
    set(corpus ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name})
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
        target_link_options(${name} PRIVATE -fsanitize=fuzzer)
        set(work ${CMAKE_CURRENT_BINARY_DIR}/${name}.corpus)
        file(MAKE_DIRECTORY ${work})
        if(NETPANEL_BUILD_TESTS)
            add_test(NAME ${name}.fuzz
                COMMAND ${name} -seed=1 -max_total_time=${NETPANEL_FUZZ_SECONDS} -rss_limit_mb=2048
                        -print_final_stats=0 ${work} ${corpus})
        endif()
    else()
        target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz/standalone_driver.cpp)
        if(NETPANEL_BUILD_TESTS)
            add_test(NAME ${name}.replay COMMAND ${name} ${corpus})
        endif()
    endif()
endfunction()

# netpanel_subfolders(): add_subdirectory of every direct subfolder that has a CMakeLists.txt, in
# name order. Model families live in such subfolders (models/ka410, sim/ka410, tests/models/ka410,
# ...), each adding its files to the parent's target with target_sources, so a new family needs no
# line in its parent's CMakeLists.
function(netpanel_subfolders)
    file(GLOB lists CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
    list(SORT lists)
    foreach(list_file ${lists})
        get_filename_component(folder ${list_file} DIRECTORY)
        add_subdirectory(${folder})
    endforeach()
endfunction()
