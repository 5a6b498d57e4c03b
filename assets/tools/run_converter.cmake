# cmake -DTOOL=PROGRAM -DINPUT=FILE [-DOPTION=/C] -P run_converter.cmake
#
# Runs one of the project's converters in the current folder, where its
# outputs land beside FILE, as a script would: headless, with none of the
# machine's other settings from the builder's environment (a script or a
# trace of their own would change the run). The converters show a progress
# bar on every run; the build keeps their text only when a run fails.
set(ENV{ZINDREL_VIDEO} headless)
foreach(setting SCRIPT TRACE WAV RECORD)
  unset(ENV{ZINDREL_${setting}})
endforeach()
execute_process(
  COMMAND ${TOOL} ${INPUT} ${OPTION}
  RESULT_VARIABLE status
  OUTPUT_VARIABLE said
  ERROR_VARIABLE said)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${TOOL} ${INPUT} ${OPTION} ended with ${status}:\n${said}")
endif()
