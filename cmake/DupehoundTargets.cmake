# Settings that every target of ours shares.

add_library(dh_options INTERFACE)
target_compile_options(dh_options INTERFACE -Wall -Wextra)
target_compile_definitions(dh_options INTERFACE
    QT_NO_KEYWORDS
    QT_NO_FOREACH
    QT_NO_URL_CAST_FROM_STRING
    QT_MESSAGELOGCONTEXT)
target_include_directories(dh_options INTERFACE ${PROJECT_SOURCE_DIR}/src)

if(DH_SANITIZE)
    list(JOIN DH_SANITIZE "," _dh_sanitizers)
    target_compile_options(dh_options INTERFACE
        -fsanitize=${_dh_sanitizers} -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(dh_options INTERFACE -fsanitize=${_dh_sanitizers})
endif()

# dh_add_test(<name> SOURCES <files...> [LIBS <targets...>])
# Adds a GoogleTest executable linked with the widgets library (which brings the core) and the
# shared test support, and registers its tests with CTest.
function(dh_add_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE dh_test_support dupehound_widgets ${ARG_LIBS})
    # Test names start with the program's name, so `ctest -R <area>` picks an area's tests.
    gtest_discover_tests(${name}
        TEST_PREFIX "${name}."
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 120
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
