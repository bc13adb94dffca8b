# Runs vibrel-rig with the commands of README.md into a scratch directory and
# fails unless every rig it writes matches the committed file byte for byte.
# cmake -DGENERATOR=<exe> -DOUTPUT_DIR=<dir> -DCOMMITTED_DIR=<dir> -P check_examples.cmake
foreach(var GENERATOR OUTPUT_DIR COMMITTED_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_examples.cmake needs -D${var}=...")
  endif()
endforeach()

# File name, then the options that make it; keep README.md in step.
set(examples
  "spring-1.gltf --springs 1 --segments 5 --height 50 --mesh"
  "spring-3.gltf --springs 3 --segments 6 --height 50 --mesh"
  "spring-12.gltf --springs 12 --segments 8 --height 40 --spacing 25 --mesh")

# A stale rig from an earlier run must not pass for a fresh one.
file(REMOVE_RECURSE "${OUTPUT_DIR}")
file(MAKE_DIRECTORY "${OUTPUT_DIR}")

set(stale "")
foreach(example IN LISTS examples)
  separate_arguments(parts UNIX_COMMAND "${example}")
  list(POP_FRONT parts name)
  execute_process(COMMAND "${GENERATOR}" ${parts} -o "${OUTPUT_DIR}/${name}"
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${GENERATOR} failed for ${name}: ${result}")
  endif()
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E compare_files "${OUTPUT_DIR}/${name}" "${COMMITTED_DIR}/${name}"
    RESULT_VARIABLE differs)
  if(NOT differs EQUAL 0)
    list(APPEND stale "${name}")
  endif()
endforeach()
if(stale)
  list(JOIN stale ", " stale)
  message(FATAL_ERROR "committed examples missing or out of date: ${stale}; "
                      "remake them with the commands in ${COMMITTED_DIR}/README.md")
endif()
