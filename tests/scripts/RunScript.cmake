# Runs one script: a fresh data folder (a new profile), the fixed seed, headless; fails with the
# game's exit code. Usage: cmake -DGAME=... -DASSETS=... -DSCRIPT=... -DOUT=... -P RunScript.cmake
foreach(v GAME ASSETS SCRIPT OUT)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "RunScript.cmake needs -D${v}=...")
  endif()
endforeach()
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT}/data)
execute_process(COMMAND ${GAME} --assets ${ASSETS} --data ${OUT}/data --headless --seed 1 --script ${SCRIPT}
                WORKING_DIRECTORY ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${SCRIPT} failed (exit ${rc}); the run's files are in ${OUT}")
endif()
