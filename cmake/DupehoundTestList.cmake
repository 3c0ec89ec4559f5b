# Run by CTest, not by the configure: lists the tests of one GoogleTest program once and writes
# the add_test() calls that run each of them in a process of its own.
#
# Each test is named <name>.<Suite>.<Test>, where <name> is that of the dh_add_test() call whose
# files define <Suite>; a suite that no call claims gets the program's name. The include file
# that dh_finish_tests() writes for the program sets, before it calls this:
#   _dh_program            the program's path
#   _dh_program_name       its target name
#   _dh_tests_file         the file to write
#   _dh_working_directory  the folder each test runs in
#   _dh_name_of_<Suite>    the name for each claimed suite
#
# One listing per program: CTest runs these includes one after another before the first test,
# and a listing of a sanitized program costs as much as starting it.

function(dh_write_test_list)
    execute_process(
        COMMAND "${_dh_program}" --gtest_list_tests
        WORKING_DIRECTORY "${_dh_working_directory}"
        TIMEOUT 120
        OUTPUT_VARIABLE listing
        ERROR_VARIABLE errors
        RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "Listing the tests of ${_dh_program} failed (${result}):\n"
                            "${listing}${errors}")
    endif()

    # A parameterised test's line ends with a comment that prints its value; the name and the
    # filter are those before it.
    string(REGEX REPLACE " *#[^\n]*" "" listing "${listing}")
    string(REPLACE ";" "" listing "${listing}")
    string(REPLACE "\n" ";" lines "${listing}")

    set(script "")
    set(suite "")
    set(prefix "")
    foreach(line IN LISTS lines)
        if(line MATCHES "^  +([^ ]+)$")
            set(test "${CMAKE_MATCH_1}")
            set(full_name "${suite}.${test}")
            string(REGEX REPLACE "^DISABLED_" "" shown_test "${test}")
            set(shown "${shown_suite}.${shown_test}")
            set(test_name "[==[${prefix}.${shown}]==]")
            string(APPEND script
                "add_test(${test_name} [==[${_dh_program}]==] [==[--gtest_filter=${full_name}]==]"
                " --gtest_also_run_disabled_tests)\n"
                "set_tests_properties(${test_name} PROPERTIES"
                " WORKING_DIRECTORY [==[${_dh_working_directory}]==]"
                " SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==]"
                " ENVIRONMENT QT_QPA_PLATFORM=offscreen)\n")
            if(NOT shown STREQUAL full_name)
                string(APPEND script "set_tests_properties(${test_name} PROPERTIES DISABLED TRUE)\n")
            endif()
        elseif(line MATCHES "^([^ ]+)\\.$")
            set(suite "${CMAKE_MATCH_1}")
            string(REGEX REPLACE "^DISABLED_" "" shown_suite "${suite}")
            set(prefix "${_dh_program_name}")
            # gtest's names: Suite, Instance/Suite, Suite/0 (typed), Instance/Suite/0.
            string(REPLACE "/" ";" parts "${suite}")
            foreach(part IN LISTS parts)
                string(REGEX REPLACE "^DISABLED_" "" part "${part}")
                if(DEFINED _dh_name_of_${part})
                    set(prefix "${_dh_name_of_${part}}")
                    break()
                endif()
            endforeach()
        endif()
    endforeach()
    file(WRITE "${_dh_tests_file}" "${script}")
endfunction()
