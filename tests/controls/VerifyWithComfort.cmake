# Verifies one committed replay with every comfort setting on (no shake, fewer flashes,
# high-contrast bullets in the data folder's UserDefault.json): they change only the look, so the
# replay must verify as it does without them.
#   cmake -DGAME=... -DASSETS=... -DREPLAY=... -DWORK=... -P VerifyWithComfort.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/data)
file(WRITE ${WORK}/data/UserDefault.json
     "{\"accessibility.noShake\": true, \"accessibility.fewerFlashes\": true, \"accessibility.contrastBullets\": true}\n")
execute_process(
  COMMAND ${GAME} --assets ${ASSETS} --data ${WORK}/data --headless --verify-replay ${REPLAY}
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
string(REGEX MATCH "replay: verified [^\n]*" verified "${out}")
if(NOT rc EQUAL 0 OR verified STREQUAL "")
  message(FATAL_ERROR "${REPLAY} does not verify with the comfort settings on (exit ${rc}):\n${out}\n${err}")
endif()
message(STATUS "${verified}")
