# Compiles a resource script into a module: the script, its includes and the
# files it names become byte arrays registered with the user-interface
# framework when the module loads.
#
# vibrel_add_resources(<target> SCRIPT <file.rc> MODULE_FILE <name>
#                      [ACCESSOR <function>] FILES <file>...)
# FILES are the script's includes and bitmaps, relative to the script.
# ACCESSOR names a function `ui::Module* <function>()` that the module's code
# may declare and call.
set(VIBREL_EMBED_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/EmbedFiles.cmake")

function(vibrel_add_resources target)
  cmake_parse_arguments(ARG "" "SCRIPT;MODULE_FILE;ACCESSOR" "FILES" ${ARGN})
  if(NOT ARG_ACCESSOR)
    set(ARG_ACCESSOR "${target}_resources")
  endif()
  get_filename_component(script_path "${ARG_SCRIPT}" ABSOLUTE)
  get_filename_component(script_dir "${script_path}" DIRECTORY)
  get_filename_component(script_name "${script_path}" NAME)
  set(inputs "${script_path}")
  set(names "${script_name}")
  foreach(file IN LISTS ARG_FILES)
    list(APPEND inputs "${script_dir}/${file}")
    list(APPEND names "${file}")
  endforeach()
  set(output "${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp")
  string(REPLACE ";" "|" inputs_arg "${inputs}")
  string(REPLACE ";" "|" names_arg "${names}")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}"
      "-DOUTPUT=${output}" "-DINPUTS=${inputs_arg}" "-DNAMES=${names_arg}"
      "-DMODULE_FILE=${ARG_MODULE_FILE}" "-DSCRIPT_NAME=${script_name}"
      "-DACCESSOR=${ARG_ACCESSOR}"
      -P "${VIBREL_EMBED_SCRIPT}"
    DEPENDS ${inputs} "${VIBREL_EMBED_SCRIPT}"
    COMMENT "Embedding resources of ${ARG_MODULE_FILE}"
    VERBATIM)
  target_sources(${target} PRIVATE "${output}")
endfunction()
