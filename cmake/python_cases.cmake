# python_cases(NAME_PREFIX p SCRIPT file CLASS c TIMEOUT s [PROCESSORS n]
#              [FIXTURES_REQUIRED fixture] [LABELS label...] ENVIRONMENT var=value...)
#
# One CTest test per case of a unittest class, named p<case> and run as
# `python3 script c.test_<case>` from the script's directory, so that each case
# has its own timeout and a failure names the case. The cases are the class's
# test_ methods, found in the script when CMake configures (list_cases.py); the
# script is a configure dependency, so a method added there is a test at the
# next build.

# Debian's own python3 first, whatever else is on PATH.
find_program(VEXMOOR_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT VEXMOOR_PYTHON3)
  find_program(VEXMOOR_PYTHON3 python3 REQUIRED)
endif()

function(python_cases)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "NAME_PREFIX;SCRIPT;CLASS;TIMEOUT;PROCESSORS;FIXTURES_REQUIRED" "ENVIRONMENT;LABELS")
  get_filename_component(script_dir ${arg_SCRIPT} DIRECTORY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${arg_SCRIPT})
  execute_process(
    COMMAND ${VEXMOOR_PYTHON3} ${CMAKE_SOURCE_DIR}/cmake/list_cases.py ${arg_SCRIPT} ${arg_CLASS}
    OUTPUT_VARIABLE listed ERROR_VARIABLE why RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "listing the cases of ${arg_CLASS} failed: ${why}")
  endif()
  string(REGEX REPLACE "\n$" "" listed "${listed}")
  string(REPLACE "\n" ";" cases "${listed}")
  foreach(case IN LISTS cases)
    add_test(NAME ${arg_NAME_PREFIX}${case}
      COMMAND ${VEXMOOR_PYTHON3} ${arg_SCRIPT} ${arg_CLASS}.test_${case}
      WORKING_DIRECTORY ${script_dir})
    set_tests_properties(${arg_NAME_PREFIX}${case} PROPERTIES
      TIMEOUT ${arg_TIMEOUT}
      ENVIRONMENT "${arg_ENVIRONMENT};PYTHONDONTWRITEBYTECODE=1")
    if(arg_PROCESSORS)
      set_tests_properties(${arg_NAME_PREFIX}${case} PROPERTIES PROCESSORS ${arg_PROCESSORS})
    endif()
    if(arg_FIXTURES_REQUIRED)
      set_tests_properties(${arg_NAME_PREFIX}${case} PROPERTIES FIXTURES_REQUIRED ${arg_FIXTURES_REQUIRED})
    endif()
    if(arg_LABELS)
      set_tests_properties(${arg_NAME_PREFIX}${case} PROPERTIES LABELS "${arg_LABELS}")
    endif()
  endforeach()
endfunction()
