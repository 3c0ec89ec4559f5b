# Settings that every target of ours shares.

add_library(dh_options INTERFACE)
target_compile_options(dh_options INTERFACE -Wall -Wextra)
target_compile_definitions(dh_options INTERFACE
    QT_NO_KEYWORDS
    QT_NO_FOREACH
    QT_NO_URL_CAST_FROM_STRING
    QT_MESSAGELOGCONTEXT)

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
    list(TRANSFORM ARG_DEPENDS PREPEND dh_)
    if(ARG_SOURCES)
        add_library(${target} STATIC ${ARG_SOURCES})
        target_include_directories(${target} PUBLIC ${include_dir})
        target_link_libraries(${target} PUBLIC dh_options ${ARG_DEPENDS} ${ARG_PUBLIC_LIBS}
                                        PRIVATE ${ARG_PRIVATE_LIBS})
    else()
        add_library(${target} INTERFACE)
        target_include_directories(${target} INTERFACE ${include_dir})
        target_link_libraries(${target} INTERFACE dh_options ${ARG_DEPENDS} ${ARG_PUBLIC_LIBS})
    endif()
endfunction()

# dh_add_test(<name> SOURCES <files...> [LIBS <targets...>] [WIDGETS])
# Adds a GoogleTest executable linked with the shared test support (which brings the core) and
# registers its tests with CTest. Tests of the core link no widgets library, which proves that
# the core stands alone; WIDGETS gives the program a QApplication instead of a
# QGuiApplication.
function(dh_add_test name)
    cmake_parse_arguments(ARG "WIDGETS" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    if(ARG_WIDGETS)
        set(test_main dh_test_main_widgets)
    else()
        set(test_main dh_test_main_core)
    endif()
    target_link_libraries(${name} PRIVATE ${test_main} dh_test_support ${ARG_LIBS})
    # Scanning a program for moc costs a build step of its own and a compile; only the few tests
    # that declare QObject classes need it.
    set(needs_moc OFF)
    foreach(source IN LISTS ARG_SOURCES)
        file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/${source} declarations REGEX "Q_OBJECT|Q_GADGET")
        if(declarations)
            set(needs_moc ON)
        endif()
    endforeach()
    set_target_properties(${name} PROPERTIES AUTOMOC ${needs_moc} AUTOUIC OFF AUTORCC OFF)
    # Test names start with the program's name, so `ctest -R <area>` picks an area's tests.
    gtest_discover_tests(${name}
        TEST_PREFIX "${name}."
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 120
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
