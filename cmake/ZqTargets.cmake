# Target helpers. Sources are globbed per folder so that adding a file never
# needs a CMake edit; CONFIGURE_DEPENDS re-globs on every build.

# zq_glob(<out-var> ROOTS <dir>... [EXCLUDE <regex>...])
# Collects *.c/*.cpp below each root (recursively), dropping paths that match
# any EXCLUDE regex (matched against the path relative to the source dir).
function(zq_glob out)
    cmake_parse_arguments(A "" "" "ROOTS;EXCLUDE" ${ARGN})
    set(result "")
    foreach(root IN LISTS A_ROOTS)
        file(GLOB_RECURSE found CONFIGURE_DEPENDS
            "${CMAKE_SOURCE_DIR}/${root}/*.cpp" "${CMAKE_SOURCE_DIR}/${root}/*.c")
        foreach(f IN LISTS found)
            file(RELATIVE_PATH rel "${CMAKE_SOURCE_DIR}" "${f}")
            set(keep TRUE)
            foreach(rx IN LISTS A_EXCLUDE)
                if(rel MATCHES "${rx}")
                    set(keep FALSE)
                endif()
            endforeach()
            if(keep)
                list(APPEND result "${f}")
            endif()
        endforeach()
    endforeach()
    list(SORT result)
    set(${out} "${result}" PARENT_SCOPE)
endfunction()

# zq_library(<name> ROOTS <dir>... [EXCLUDE <regex>...] [LINK <lib>...] [INCLUDE <dir>...])
function(zq_library name)
    cmake_parse_arguments(A "" "" "ROOTS;EXCLUDE;LINK;INCLUDE" ${ARGN})
    zq_glob(srcs ROOTS ${A_ROOTS} EXCLUDE ${A_EXCLUDE})
    if(NOT srcs)
        # A library whose subsystem has no code yet still links.
        set(srcs "${CMAKE_BINARY_DIR}/zq_empty.cpp")
        file(WRITE "${srcs}" "// intentionally empty\n")
    endif()
    add_library(${name} STATIC ${srcs})
    # The engine's subsystem libraries call into each other in a circle; repeating the
    # circle on the link line lets any of them use any other.
    set_property(TARGET ${name} PROPERTY LINK_INTERFACE_MULTIPLICITY 4)
    target_include_directories(${name} PUBLIC ${A_INCLUDE})
    target_link_libraries(${name} PUBLIC ${A_LINK})
endfunction()

# zq_tests(<name> LABEL <label> ROOTS <dir>... [EXCLUDE <regex>...] LINK <lib>...)
# One GoogleTest executable per library. Test suites whose name ends in
# "Concurrency" carry the label "concurrency" instead of LABEL: the tsan build runs those.
function(zq_tests name)
    cmake_parse_arguments(A "" "LABEL" "ROOTS;EXCLUDE;LINK" ${ARGN})
    if(NOT ZQ_BUILD_TESTS)
        return()
    endif()
    zq_glob(srcs ROOTS ${A_ROOTS} EXCLUDE ${A_EXCLUDE} "/fuzz/")
    if(NOT srcs)
        return()
    endif()
    add_executable(${name} ${srcs})
    target_link_libraries(${name} PRIVATE ${A_LINK} GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_definitions(${name} PRIVATE ZQ_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    gtest_discover_tests(${name}
        TEST_FILTER "-*Concurrency.*"
        PROPERTIES LABELS "${A_LABEL}"
        DISCOVERY_TIMEOUT 60)
    gtest_discover_tests(${name}
        TEST_FILTER "*Concurrency.*"
        # One label only: a list here is flattened by the test discovery into separate
        # property arguments, which drops the label.
        PROPERTIES LABELS concurrency
        DISCOVERY_TIMEOUT 60)
endfunction()

# zq_fuzzers(ROOT <dir> LINK <lib>...)
# Each *.cpp directly in ROOT is one libFuzzer target named fuzz_<stem>; its seed
# corpus lives in ROOT/corpus/<stem>/. Built only with ZQ_FUZZ.
function(zq_fuzzers)
    cmake_parse_arguments(A "" "ROOT" "LINK" ${ARGN})
    if(NOT ZQ_FUZZ)
        return()
    endif()
    file(GLOB fuzzers CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${A_ROOT}/*.cpp")
    foreach(f IN LISTS fuzzers)
        get_filename_component(stem "${f}" NAME_WE)
        add_executable(fuzz_${stem} "${f}")
        target_link_libraries(fuzz_${stem} PRIVATE ${A_LINK})
        target_link_options(fuzz_${stem} PRIVATE -fsanitize=fuzzer,address)
        add_dependencies(fuzzers fuzz_${stem})
        # A short fixed-count smoke run. New inputs go to a scratch folder in the
        # build tree (libFuzzer writes to its first folder); the seeds stay as they are.
        set(corpus "${CMAKE_SOURCE_DIR}/${A_ROOT}/corpus/${stem}")
        set(scratch "${CMAKE_BINARY_DIR}/fuzz-corpus/${stem}")
        file(MAKE_DIRECTORY "${scratch}")
        add_test(NAME fuzz_${stem}
            COMMAND fuzz_${stem} -runs=${ZQ_FUZZ_RUNS} -seed=1 -max_total_time=120 ${scratch} ${corpus})
        set_tests_properties(fuzz_${stem} PROPERTIES LABELS "fuzz")
    endforeach()
endfunction()
set(ZQ_FUZZ_RUNS 20000 CACHE STRING "Runs of each fuzz target's smoke test")
