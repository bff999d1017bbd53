# python_cases(NAME_PREFIX p SCRIPT file CLASS c TIMEOUT s [PROCESSORS n]
#              ENVIRONMENT var=value... CASES case...)
#
# One CTest test per case of a unittest script, named p<case> and run as
# `python3 script c.test_<case>` from the script's directory, so that each case
# has its own timeout and a failure names the case.

# Debian's own python3 first, whatever else is on PATH.
find_program(VEXMOOR_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT VEXMOOR_PYTHON3)
  find_program(VEXMOOR_PYTHON3 python3 REQUIRED)
endif()

function(python_cases)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "NAME_PREFIX;SCRIPT;CLASS;TIMEOUT;PROCESSORS" "ENVIRONMENT;CASES")
  get_filename_component(script_dir ${arg_SCRIPT} DIRECTORY)
  foreach(case IN LISTS arg_CASES)
    add_test(NAME ${arg_NAME_PREFIX}${case}
      COMMAND ${VEXMOOR_PYTHON3} ${arg_SCRIPT} ${arg_CLASS}.test_${case}
      WORKING_DIRECTORY ${script_dir})
    set_tests_properties(${arg_NAME_PREFIX}${case} PROPERTIES
      TIMEOUT ${arg_TIMEOUT}
      ENVIRONMENT "${arg_ENVIRONMENT};PYTHONDONTWRITEBYTECODE=1")
    if(arg_PROCESSORS)
      set_tests_properties(${arg_NAME_PREFIX}${case} PROPERTIES PROCESSORS ${arg_PROCESSORS})
    endif()
  endforeach()
endfunction()
