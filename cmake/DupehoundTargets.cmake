# Settings that every target of ours shares.

# The warnings every compilation of ours asks for, the host tools' included.
set(DH_WARNING_OPTIONS -Wall -Wextra)
if(DH_WARNINGS_AS_ERRORS)
    list(APPEND DH_WARNING_OPTIONS -Werror)
endif()

add_library(dh_options INTERFACE)
target_compile_options(dh_options INTERFACE ${DH_WARNING_OPTIONS})
target_compile_definitions(dh_options INTERFACE
    QT_NO_KEYWORDS
    QT_NO_FOREACH
    QT_NO_URL_CAST_FROM_STRING
    QT_MESSAGELOGCONTEXT)

# Log messages name their source file, and the debug information names every file: map the
# folders of this checkout to paths relative to it, so the program is the same whatever folder
# it was built in. GCC tries the last matching map first, so the more specific maps come later:
# the build folder (generated sources) after the source folder that may hold it, each area's
# include folder (dh_add_area) after both, and each unity batch's own (dh_make_unity_batches)
# last of all.
#
# dh_file_prefix_maps(<variable> <folder> <replacement>)
# Sets <variable> to the maps of <folder>: as an absolute path, and as the path relative to the
# build folder that ccache gives the compiler in place of it when CCACHE_BASEDIR holds the
# checkout (Ninja compiles in the build folder).
# [CLIMB <path>] adds a relative climb such as ../.. to both forms, written as it stands.
function(dh_file_prefix_maps variable folder replacement)
    cmake_parse_arguments(ARG "" "CLIMB" "" ${ARGN})
    file(RELATIVE_PATH relative ${PROJECT_BINARY_DIR} ${folder})
    string(REGEX REPLACE "/$" "" relative "${relative}")
    set(climb "")
    if(ARG_CLIMB)
        set(climb "/${ARG_CLIMB}")
    endif()
    set(maps -ffile-prefix-map=${folder}${climb}/=${replacement})
    if(relative)
        list(APPEND maps -ffile-prefix-map=${relative}${climb}/=${replacement})
    endif()
    set(${variable} ${maps} PARENT_SCOPE)
endfunction()

# DH_FILE_PREFIX_MAP_OPTIONS holds the maps of the checkout and the build folder, for a target
# that does not link dh_options (the launcher).
dh_file_prefix_maps(_dh_source_maps ${PROJECT_SOURCE_DIR} "")
set(DH_FILE_PREFIX_MAP_OPTIONS ${_dh_source_maps} -ffile-prefix-map=${PROJECT_BINARY_DIR}/=)
target_compile_options(dh_options INTERFACE ${DH_FILE_PREFIX_MAP_OPTIONS})
# ccache (4.7) leaves the maps out of its hash, so an object compiled before them, or with
# other maps, would be reused with the old names in it, another clone's folders among them. This
# definition stands for the maps in the hash: raise it whenever they change.
set(DH_FILE_PREFIX_MAPS_DEFINITION DH_FILE_PREFIX_MAPS=2)
target_compile_definitions(dh_options INTERFACE ${DH_FILE_PREFIX_MAPS_DEFINITION})

if(DH_SANITIZE)
    list(JOIN DH_SANITIZE "," _dh_sanitizers)
    target_compile_options(dh_options INTERFACE
        -fsanitize=${_dh_sanitizers} -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(dh_options INTERFACE -fsanitize=${_dh_sanitizers})
endif()

# mold links the test programs several times faster than the default linker, and a build links
# over two hundred of them.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=mold DH_HAVE_MOLD)
if(DH_HAVE_MOLD)
    target_link_options(dh_options INTERFACE -fuse-ld=mold)
endif()

# dh_add_area(<area> [SOURCES <files...>] [DEPENDS <areas...>] [PUBLIC_LIBS <targets...>]
#             [PRIVATE_LIBS <targets...>])
# Makes the library target dh_<area> of the folder src/<area>.
#
# Each area sees only its own headers and those of the areas it depends on: its include folder
# holds a single link, <area> -> src/<area>, so `#include "<area>/…"` resolves only for an area
# the target links. An include that points the wrong way therefore fails to compile. Third-party
# libraries are linked to the areas that use them, privately unless a header needs them.
# An area without sources yet is an interface target that already carries its dependencies.
function(dh_add_area area)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
    set(target dh_${area})
    set(include_dir ${PROJECT_BINARY_DIR}/include/${area})
    file(MAKE_DIRECTORY ${include_dir})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${area} ${include_dir}/${area} SYMBOLIC)
    # A header found through the link is named by its place in the source tree.
    dh_file_prefix_maps(include_maps ${include_dir} src/)
    target_compile_options(dh_options INTERFACE ${include_maps})
    list(TRANSFORM ARG_DEPENDS PREPEND dh_)
    if(ARG_SOURCES)
        add_library(${target} STATIC ${ARG_SOURCES})
        dh_unity_build(${target})
        target_include_directories(${target} PUBLIC ${include_dir})
        target_link_libraries(${target} PUBLIC dh_options ${ARG_DEPENDS} ${ARG_PUBLIC_LIBS}
                                        PRIVATE ${ARG_PRIVATE_LIBS})
    else()
        add_library(${target} INTERFACE)
        target_include_directories(${target} INTERFACE ${include_dir})
        target_link_libraries(${target} INTERFACE dh_options ${ARG_DEPENDS} ${ARG_PUBLIC_LIBS})
    endif()
endfunction()

# Unity builds: each target compiles its sources a few at a time, each batch as one translation
# unit, so the Qt and GoogleTest headers are parsed once a batch instead of once a file. Most of
# a file's compile time here is those headers. Turn it off (-DDH_UNITY_BUILD=OFF) to compile
# every file alone, for instance to check that each includes what it uses.
#
# The batches are our own rather than CMake's UNITY_BUILD, whose batch files include each source
# by its absolute path: that path is part of what ccache hashes, so a clone in another folder
# would miss the cache on every batch. Ours include each source by its path relative to the
# batch file, which is the same in every clone.
option(DH_UNITY_BUILD "Compile sources in batches" ON)
set(DH_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per unity batch")

# dh_unity_build(<target>)
# Puts the target's C++ sources into batches once the whole project is configured, so that
# sources and source properties set after the target was made count. A source stays alone when
# it is marked SKIP_UNITY_BUILD_INCLUSION, has compile definitions or options of its own, or
# includes its own moc output (which needs it compiled as itself).
function(dh_unity_build target)
    if(DH_UNITY_BUILD)
        # A deferred call reads its arguments when it runs, so the name is written in now.
        cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]]
                                  CALL dh_make_unity_batches [[${target}]])")
    endif()
endfunction()

function(dh_make_unity_batches target)
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    get_target_property(binary_dir ${target} BINARY_DIR)
    set(batch_dir ${binary_dir}/${target}_unity)
    set(batches "")
    set(batch "")
    set(in_batch 0)
    foreach(source IN LISTS sources)
        if(NOT source MATCHES "\\.cpp$")
            continue()
        endif()
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} NORMALIZE
                   OUTPUT_VARIABLE path)
        get_property(alone SOURCE ${path} TARGET_DIRECTORY ${target}
                     PROPERTY SKIP_UNITY_BUILD_INCLUSION)
        get_property(definitions SOURCE ${path} TARGET_DIRECTORY ${target}
                     PROPERTY COMPILE_DEFINITIONS)
        get_property(options SOURCE ${path} TARGET_DIRECTORY ${target}
                     PROPERTY COMPILE_OPTIONS)
        get_property(generated SOURCE ${path} TARGET_DIRECTORY ${target} PROPERTY GENERATED)
        if(alone OR definitions OR options OR generated OR NOT EXISTS ${path})
            continue()
        endif()
        file(STRINGS ${path} moc_includes REGEX "^#include \"[^\"]*\\.moc\"")
        if(moc_includes)
            continue()
        endif()
        file(RELATIVE_PATH relative ${batch_dir} ${path})
        string(APPEND batch "#include \"${relative}\"\n")
        math(EXPR in_batch "${in_batch} + 1")
        # Compiled through its batch only.
        set_property(SOURCE ${path} TARGET_DIRECTORY ${target} PROPERTY HEADER_FILE_ONLY ON)
        if(in_batch EQUAL DH_UNITY_BATCH_SIZE)
            list(APPEND batches "${batch}")
            set(batch "")
            set(in_batch 0)
        endif()
    endforeach()
    if(batch)
        list(APPEND batches "${batch}")
    endif()
    file(RELATIVE_PATH to_source ${batch_dir} ${PROJECT_SOURCE_DIR})
    string(REGEX REPLACE "/$" "" to_source "${to_source}")
    dh_file_prefix_maps(batch_maps ${batch_dir} "" CLIMB ${to_source})
    set(index 0)
    foreach(batch IN LISTS batches)
        set(batch_file ${batch_dir}/unity_${index}.cpp)
        file(CONFIGURE OUTPUT ${batch_file} CONTENT "${batch}" @ONLY)
        target_sources(${target} PRIVATE ${batch_file})
        # GCC takes every file a batch includes for a header, and warns where a test's class
        # derives from a fixture in the file's anonymous namespace, as it would in a header
        # that several files include. Each source is in one batch only.
        # The batch includes its sources through a path that climbs from the batch's folder
        # to the top of the source tree; map that climb away, so a source is named as in the tree.
        set_property(SOURCE ${batch_file} TARGET_DIRECTORY ${target} APPEND
                     PROPERTY COMPILE_OPTIONS -Wno-subobject-linkage
                     ${batch_maps})
        math(EXPR index "${index} + 1")
    endforeach()
endfunction()

# dh_add_test(<name> SOURCES <files...> [LIBS <targets...>] [WIDGETS] [PROGRAM <group>])
# Adds the tests of <files...> to a GoogleTest program of their area (the part of <name> before
# the first underscore): <area>_tests, or <area>_<group>_tests with PROGRAM. One program per
# area links once and lets a unity build share headers across its test files, where a program
# per file linked the core two hundred times. A test that must not share a program (one that
# links FFmpeg, or checks what its program loads) names a group of its own.
#
# CTest still names each test <name>.<Suite>.<Test>, as when every file was a program of its own:
# the suites defined in <files...> are read at configure time (a change to the files configures
# again), and each test listed by the program takes the name of the file that defines its suite.
# Tests of a suite not found there (one defined by a macro, say) are still run, named
# <program>.<Suite>.<Test>.
#
# Tests of the core link no widgets library, which proves that the core stands alone; WIDGETS
# gives the program a QApplication instead of a QGuiApplication, and all tests of a program must
# agree on it.
function(dh_add_test name)
    cmake_parse_arguments(ARG "WIDGETS" "PROGRAM" "SOURCES;LIBS" ${ARGN})
    string(REGEX MATCH "^[a-z0-9]+" area ${name})
    if(ARG_PROGRAM)
        set(program ${area}_${ARG_PROGRAM}_tests)
    else()
        set(program ${area}_tests)
    endif()
    if(ARG_WIDGETS)
        set(test_main dh_test_main_widgets)
    else()
        set(test_main dh_test_main_core)
    endif()

    if(NOT TARGET ${program})
        add_executable(${program})
        target_link_libraries(${program} PRIVATE ${test_main} dh_test_support)
        set_target_properties(${program} PROPERTIES
            AUTOMOC OFF AUTOUIC OFF AUTORCC OFF DH_TEST_MAIN ${test_main})
        set_property(GLOBAL APPEND PROPERTY DH_TEST_PROGRAMS ${program})
        # Every test runs in a process of its own, and a position-independent program of this
        # size spent more of a short test's start relocating itself than running the test.
        target_link_options(${program} PRIVATE -no-pie)
    else()
        get_target_property(program_main ${program} DH_TEST_MAIN)
        if(NOT program_main STREQUAL test_main)
            message(FATAL_ERROR "${name}: the tests of ${program} must all use WIDGETS or none")
        endif()
    endif()
    target_sources(${program} PRIVATE ${ARG_SOURCES})
    target_link_libraries(${program} PRIVATE ${ARG_LIBS})

    set(suites "")
    foreach(source IN LISTS ARG_SOURCES)
        set(path ${CMAKE_CURRENT_SOURCE_DIR}/${source})
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${path})
        # Scanning a program for moc costs a build step of its own and a compile; only the few
        # tests that declare QObject classes need it.
        file(STRINGS ${path} declarations REGEX "Q_OBJECT|Q_GADGET")
        if(declarations)
            set_target_properties(${program} PROPERTIES AUTOMOC ON)
        endif()
        file(STRINGS ${path} definitions
             REGEX "^(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\\([A-Za-z0-9_]+,")
        foreach(definition IN LISTS definitions)
            string(REGEX REPLACE "^[A-Z_]+\\(([A-Za-z0-9_]+),.*" "\\1" suite "${definition}")
            list(APPEND suites ${suite})
        endforeach()
    endforeach()
    list(REMOVE_DUPLICATES suites)
    if(NOT suites)
        message(FATAL_ERROR "${name}: no TEST, TEST_F, TEST_P or TYPED_TEST found")
    endif()

    get_property(program_suites TARGET ${program} PROPERTY DH_TEST_SUITES)
    foreach(suite IN LISTS suites)
        if(suite IN_LIST program_suites)
            message(FATAL_ERROR "${name}: suite ${suite} is also defined by another test of ${program}")
        endif()
        set_property(TARGET ${program} APPEND PROPERTY DH_TEST_SUITE_NAMES "${suite} ${name}")
    endforeach()
    set_property(TARGET ${program} APPEND PROPERTY DH_TEST_SUITES ${suites})
    set_property(GLOBAL APPEND PROPERTY DH_TEST_NAMES "${name} ${program}")
endfunction()

# dh_finish_tests()
# Puts each test program's sources into unity batches, has CTest list each program's tests once
# before it runs them (see DupehoundTestList.cmake), and writes test-programs.txt into the build
# folder: a line "<name> <program>" for each name, which scripts/test reads to build only the
# programs of the tests it runs.
function(dh_finish_tests)
    get_property(programs GLOBAL PROPERTY DH_TEST_PROGRAMS)
    foreach(program IN LISTS programs)
        dh_unity_build(${program})
        get_target_property(binary_dir ${program} BINARY_DIR)
        get_property(suite_names TARGET ${program} PROPERTY DH_TEST_SUITE_NAMES)
        set(names_of_suites "")
        foreach(suite_name IN LISTS suite_names)
            string(REPLACE " " ";" pair "${suite_name}")
            list(GET pair 0 suite)
            list(GET pair 1 name)
            string(APPEND names_of_suites "set(_dh_name_of_${suite} [==[${name}]==])\n")
        endforeach()
        # The list is made again when the program or this file is newer than it.
        set(tests_file ${binary_dir}/${program}_list.cmake)
        file(GENERATE OUTPUT ${binary_dir}/${program}_include.cmake CONTENT
"set(_dh_program [==[$<TARGET_FILE:${program}>]==])
set(_dh_program_name [==[${program}]==])
set(_dh_tests_file [==[${tests_file}]==])
set(_dh_working_directory [==[${binary_dir}]==])
${names_of_suites}if(NOT EXISTS \"\${_dh_program}\")
    add_test(${program}_NOT_BUILT ${program}_NOT_BUILT)
    return()
endif()
if(NOT EXISTS \"\${_dh_tests_file}\" OR
   NOT \"\${_dh_tests_file}\" IS_NEWER_THAN \"\${_dh_program}\" OR
   NOT \"\${_dh_tests_file}\" IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\")
    include([==[${PROJECT_SOURCE_DIR}/cmake/DupehoundTestList.cmake]==])
    dh_write_test_list()
endif()
include(\"\${_dh_tests_file}\")
")
        set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES
                     ${binary_dir}/${program}_include.cmake)
    endforeach()
    get_property(names GLOBAL PROPERTY DH_TEST_NAMES)
    list(JOIN names "\n" lines)
    file(WRITE ${PROJECT_BINARY_DIR}/test-programs.txt "${lines}\n")
endfunction()
