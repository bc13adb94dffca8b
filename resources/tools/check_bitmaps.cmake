# Runs the bitmap generator into a scratch directory and fails unless every
# picture it draws matches the committed file byte for byte.
# cmake -DGENERATOR=<exe> -DOUTPUT_DIR=<dir> -DCOMMITTED_DIR=<dir> -P check_bitmaps.cmake
foreach(var GENERATOR OUTPUT_DIR COMMITTED_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_bitmaps.cmake needs -D${var}=...")
  endif()
endforeach()

set(pictures spring_bottom.bmp spring_top.bmp arrow_negative.bmp arrow_positive.bmp)

# A stale picture from an earlier run must not pass for a fresh one.
file(REMOVE_RECURSE "${OUTPUT_DIR}")
file(MAKE_DIRECTORY "${OUTPUT_DIR}")

execute_process(COMMAND "${GENERATOR}" "${OUTPUT_DIR}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${GENERATOR} failed: ${result}")
endif()

set(stale "")
foreach(picture IN LISTS pictures)
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E compare_files "${OUTPUT_DIR}/${picture}"
            "${COMMITTED_DIR}/${picture}"
    RESULT_VARIABLE differs)
  if(NOT differs EQUAL 0)
    list(APPEND stale "${picture}")
  endif()
endforeach()
if(stale)
  list(JOIN stale ", " stale)
  message(FATAL_ERROR "committed bitmaps missing or out of date: ${stale}; "
                      "rerun vibrel-draw-bitmaps ${COMMITTED_DIR}")
endif()
