# Runs one script: a fresh data folder (a new profile), the fixed seed, headless; fails with the
# game's exit code. Usage: cmake -DGAME=... -DASSETS=... -DSCRIPT=... -DOUT=... -P RunScript.cmake
# A script with "# server:" lines runs against a throwaway game server: -DFIXTURE=vk_script_server
# -DSERVER=valkenrise-server (its database and key stay in OUT/server).
foreach(v GAME ASSETS SCRIPT OUT)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "RunScript.cmake needs -D${v}=...")
  endif()
endforeach()
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT}/data)

# One run of the game on the data folder: a line "# args: ..." in the script adds options to the
# game's command line (e.g. --battle 11001).
function(run_script script)
  file(STRINGS ${script} arg_lines REGEX "^# args:")
  set(extra "")
  foreach(l ${arg_lines})
    string(REGEX REPLACE "^# args:[ \t]*" "" l "${l}")
    separate_arguments(words UNIX_COMMAND "${l}")
    list(APPEND extra ${words})
  endforeach()
  set(run ${GAME} --assets ${ASSETS} --data ${OUT}/data --headless --seed 1 ${extra} --script ${script})
  # Lines "# server: ..." run the game against a throwaway game server.
  file(STRINGS ${script} server_lines REGEX "^# server:")
  if(server_lines)
    if(NOT DEFINED FIXTURE OR NOT DEFINED SERVER)
      message(FATAL_ERROR "${script} needs the game server, which is not part of this build")
    endif()
    set(run ${FIXTURE} --server ${SERVER} --folder ${OUT}/server --script ${script} -- ${run})
  endif()
  execute_process(COMMAND ${run} WORKING_DIRECTORY ${OUT} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${script} failed (exit ${rc}); the run's files are in ${OUT}")
  endif()
endfunction()

run_script(${SCRIPT})
# A line "# then: FILE" starts the game again on the same data folder with the script FILE
# (relative to this script), as a player who quits and comes back: what was saved must hold.
file(STRINGS ${SCRIPT} then_lines REGEX "^# then:")
get_filename_component(dir ${SCRIPT} DIRECTORY)
foreach(l ${then_lines})
  string(REGEX REPLACE "^# then:[ \t]*" "" next "${l}")
  string(STRIP "${next}" next)
  run_script(${dir}/${next})
endforeach()
