# fuzz_replay(NAME name MAIN main.cpp INPUT input.cpp LIBRARY lib)
#
# A fuzz target's one input built without libFuzzer as the program `name`, from
# fuzz/<main> and fuzz/<input> against `lib`, and the command that runs it under
# valgrind (which reports any read of a byte never written and any block lost) in
# ${name}_command.
find_program(VALGRIND valgrind REQUIRED)

function(fuzz_replay)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "NAME;MAIN;INPUT;LIBRARY" "")
  add_executable(${arg_NAME} ${CMAKE_SOURCE_DIR}/fuzz/${arg_MAIN} ${CMAKE_SOURCE_DIR}/fuzz/${arg_INPUT})
  target_include_directories(${arg_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/fuzz)
  target_link_libraries(${arg_NAME} PRIVATE ${arg_LIBRARY})
  set(${arg_NAME}_command ${VALGRIND} -q --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite
      $<TARGET_FILE:${arg_NAME}> PARENT_SCOPE)
endfunction()
