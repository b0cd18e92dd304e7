# Verifies one replay with the game binary, as CI and people do:
#   valkenrise --headless --verify-replay REPLAY
# and fails unless it prints the battle's summary line and "replay: verified" (exit 0); with
# -DEXPECT=refused, unless the replay is refused with a reason (exit 3).
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(
  COMMAND ${GAME} --assets ${ASSETS} --data ${WORK}/data --headless --verify-replay ${REPLAY}
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(EXPECT STREQUAL "refused")
  if(NOT rc EQUAL 3 OR NOT err MATCHES "replay: refused: [^\n]+: ")
    message(FATAL_ERROR "expected a refusal (exit 3), got ${rc}:\n${out}\n${err}")
  endif()
  message(STATUS "refused: ${err}")
  return()
endif()
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${REPLAY} does not verify (exit ${rc}):\n${out}\n${err}\n"
                      "If a change of the rules did this on purpose, record the replays again with "
                      "scripts/record-replays.sh and say so in the commit message (docs/replays.md).")
endif()
string(REGEX MATCH "battle: [^\n]*" summary "${out}")
string(REGEX MATCH "replay: verified [^\n]*" verified "${out}")
if(summary STREQUAL "" OR verified STREQUAL "")
  message(FATAL_ERROR "no summary line or no verified line:\n${out}\n${err}")
endif()
message(STATUS "${summary}\n${verified}")
