# cmake "-DCOMMAND=<program;args...>" "-DEXPECT=<line;line...>" -P expect_failure.cmake
# Passes when the command fails (exit status 1) and its output holds every expected line.
execute_process(COMMAND ${COMMAND} OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE result)
message("${output}${errors}")
if(NOT result EQUAL 1)
  message(FATAL_ERROR "expected exit status 1, got ${result}")
endif()
foreach(line IN LISTS EXPECT)
  string(FIND "${output}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "missing from the output: ${line}")
  endif()
endforeach()
