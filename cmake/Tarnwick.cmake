# Helpers shared by every folder's CMakeLists.txt.
include(GoogleTest)
include(GNUInstallDirs)

# Where the program's own shared libraries (the operating-system services and the browser
# helpers) are installed; the program finds them there relative to itself.
set(TW_INSTALL_LIBDIR ${CMAKE_INSTALL_LIBDIR}/tarnwick)

# tw_library(NAME [SHARED] SOURCES ... [LIBS ...]): a folder's library; its headers are
# included from the source root, e.g. #include "platform/base/clock.h". SHARED is for the
# operating-system services that the helper libraries loaded into a browser use as well:
# one copy of their state per process, whoever calls them.
#
# The SHARED libraries are one shared object, libtw_platform.so (target tw_platform): each
# NAME stands for it, and adds its objects to it. One object instead of one per folder
# saves every start of a program that uses them the loading and relocation of the others.
#
# A SHARED library is also made static, as NAME_static, from the same objects: a program
# that never loads a browser helper (set TW_LINK_STATIC on it, see tw_static_services) links
# that form, and saves its every start the loading and relocation of the shared object.
function(tw_library name)
    cmake_parse_arguments(ARG "SHARED" "" "SOURCES;LIBS" ${ARGN})
    if(ARG_SHARED)
        tw_platform_library()
        add_library(${name}_objects OBJECT ${ARG_SOURCES})
        target_sources(tw_platform PRIVATE $<TARGET_OBJECTS:${name}_objects>)
        add_library(${name} INTERFACE)
        target_link_libraries(${name} INTERFACE tw_platform)
        add_library(${name}_static STATIC $<TARGET_OBJECTS:${name}_objects>)
        target_include_directories(${name}_objects PUBLIC ${PROJECT_SOURCE_DIR})
        # The objects are compiled with what the other services' objects need, and the
        # shared object links what none of them makes.
        foreach(lib IN LISTS ARG_LIBS)
            if(TARGET ${lib}_objects)
                target_link_libraries(${name}_objects PUBLIC ${lib}_objects)
            elseif(NOT lib MATCHES "^tw_")
                target_link_libraries(${name}_objects PUBLIC ${lib})
                target_link_libraries(tw_platform PUBLIC ${lib})
            endif()
        endforeach()
        set(targets ${name}_static)
    else()
        add_library(${name} STATIC ${ARG_SOURCES})
        set(targets ${name})
    endif()
    foreach(target IN LISTS targets)
        target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
        tw_link(${target} PUBLIC ${ARG_LIBS})
    endforeach()
endfunction()

# The shared object of the operating-system services, made once.
function(tw_platform_library)
    if(TARGET tw_platform)
        return()
    endif()
    add_library(tw_platform SHARED)
    set_target_properties(tw_platform PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lib
        INSTALL_RPATH "$ORIGIN" LINKER_LANGUAGE CXX)
    target_include_directories(tw_platform PUBLIC ${PROJECT_SOURCE_DIR})
    install(TARGETS tw_platform LIBRARY DESTINATION ${TW_INSTALL_LIBDIR})
endfunction()

# Links the given libraries; a project library (tw_*) that does not exist yet is left out,
# so a folder can be built while a folder it uses is still being written. A library with a
# static form is linked in that form into a program that asks for it (TW_LINK_STATIC).
function(tw_link target scope)
    foreach(lib IN LISTS ARGN)
        if(lib MATCHES "^tw_" AND NOT TARGET ${lib})
            message(STATUS "${target}: ${lib} not built yet, left out")
        elseif(TARGET ${lib}_static)
            target_link_libraries(${target} ${scope}
                "$<IF:$<BOOL:$<TARGET_PROPERTY:TW_LINK_STATIC>>,${lib}_static,${lib}>")
        else()
            target_link_libraries(${target} ${scope} ${lib})
        endif()
    endforeach()
endfunction()

# tw_static_services(TARGET): TARGET, a program that loads no browser helper and so needs no
# state shared with one, links the operating-system services statically.
function(tw_static_services target)
    # No run path either: it needs none of the build's shared objects, and the loader would
    # look for each system library in that folder first.
    set_target_properties(${target} PROPERTIES TW_LINK_STATIC ON SKIP_BUILD_RPATH ON)
endfunction()

# tw_glob_files(VAR PATTERN [DIR ...]): the files of the folder and of the given sub-folders
# whose names match PATTERN.
function(tw_glob_files var pattern)
    set(patterns ${CMAKE_CURRENT_SOURCE_DIR}/${pattern})
    foreach(dir IN LISTS ARGN)
        list(APPEND patterns ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/${pattern})
    endforeach()
    file(GLOB files CONFIGURE_DEPENDS ${patterns})
    set(${var} ${files} PARENT_SCOPE)
endfunction()

# tw_glob_library(NAME [SHARED] [DIRS ...] [LIBS ...]): a library of every .cpp in the folder
# and its sub-folders DIRS except page_* files and the page/ sub-folder, which hold Qt code.
function(tw_glob_library name)
    cmake_parse_arguments(ARG "SHARED" "" "DIRS;LIBS" ${ARGN})
    if(ARG_SHARED)
        set(ARG_SHARED SHARED)
    else()
        set(ARG_SHARED "")
    endif()
    tw_glob_files(sources *.cpp ${ARG_DIRS})
    list(FILTER sources EXCLUDE REGEX "/page_[^/]*$")
    if(NOT sources)
        return()
    endif()
    tw_library(${name} ${ARG_SHARED} SOURCES ${sources} LIBS ${ARG_LIBS})
endfunction()

# tw_glob_test(NAME [DIRS ...] [LIBS ...]): a test program of every *_test.cpp in the folder
# and its sub-folders DIRS.
function(tw_glob_test name)
    cmake_parse_arguments(ARG "" "" "DIRS;LIBS" ${ARGN})
    tw_glob_files(sources *_test.cpp ${ARG_DIRS})
    if(sources)
        tw_test(${name} SOURCES ${sources} LIBS ${ARG_LIBS})
    endif()
endfunction()

# tw_test(NAME SOURCES ... [LIBS ...]): a GoogleTest program; each test case runs as its own
# process with a fresh TARNWICK_HOME (see tests/support/test_main.cpp).
function(tw_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE tw_test_main)
    tw_link(${name} PRIVATE ${ARG_LIBS})
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# tw_fuzzer(NAME SOURCES ... [LIBS ...]): a libFuzzer target (LLVMFuzzerTestOneInput). With
# TW_FUZZ it links libFuzzer; otherwise a small driver replays fuzz/corpus/NAME as a test.
function(tw_fuzzer name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    tw_link(${name} PRIVATE ${ARG_LIBS})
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
    target_link_libraries(${name} PRIVATE benchmark::benchmark)
    tw_link(${name} PRIVATE ${ARG_LIBS})
endfunction()

# tw_helper_library(NAME SOURCES ...): a browser helper (lib<NAME>.so) loaded into the
# browser. It lies beside the shared operating-system libraries, where the program looks for
# it at start-up, and shows the browser its four entry points and nothing else.
function(tw_helper_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES" ${ARGN})
    add_library(${name} SHARED ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE tw_ie_exchange tw_platform_com tw_platform_registry
        tw_platform_kernel tw_platform_window tw_platform_base)
    set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lib
        INSTALL_RPATH "$ORIGIN")
    target_link_options(${name} PRIVATE
        -Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/helper_exports.map)
    install(TARGETS ${name} LIBRARY DESTINATION ${TW_INSTALL_LIBDIR})
    if(TARGET tarnwick)
        add_dependencies(tarnwick ${name})
    endif()
endfunction()
