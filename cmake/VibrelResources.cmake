# Compiles a resource script into a module: the script, its includes and the
# files it names become byte arrays registered with the user-interface
# framework when the module loads.
#
# vibrel_add_resources(<target> SCRIPT <file.rc> MODULE_FILE <name>
#                      [ACCESSOR <function>] FILES <file>...)
# FILES are the script's includes and bitmaps, relative to the script.
# ACCESSOR names a function `ui::Module* <function>()` that the module's code
# may declare and call.
#
# On Windows windres compiles the script into the module's own PE resources
# instead. A module with code still registers at load, with no embedded
# files: the framework finds the module the registration's anchor lies in and
# reads its resources from there. A module that has no code of its own when
# this is called (a language library) becomes a resource-only DLL.
set(VIBREL_EMBED_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/EmbedFiles.cmake")

if(WIN32)
  enable_language(RC)
endif()

# The Windows form: the script as an RC source of the target, rebuilt when a
# file it names changes, and the registration of the module's own handle.
function(vibrel_compile_resources target script_path files accessor module_file)
  get_filename_component(script_dir "${script_path}" DIRECTORY)
  get_filename_component(script_name "${script_path}" NAME)
  get_target_property(own_sources ${target} SOURCES)
  set(depends "")
  foreach(file IN LISTS files)
    list(APPEND depends "${script_dir}/${file}")
  endforeach()
  set_property(SOURCE "${script_path}" APPEND PROPERTY INCLUDE_DIRECTORIES "${script_dir}")
  set_property(SOURCE "${script_path}" APPEND PROPERTY OBJECT_DEPENDS ${depends})
  target_sources(${target} PRIVATE "${script_path}")

  if(NOT own_sources)
    # No entry point and no runtime: LoadLibrary maps it and runs nothing.
    set_target_properties(${target} PROPERTIES LINKER_LANGUAGE CXX)
    target_link_options(${target} PRIVATE -nostdlib -Wl,-e,0)
    return()
  endif()

  set(output "${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp")
  file(CONFIGURE OUTPUT "${output}" @ONLY CONTENT [[
// Generated for @module_file@, whose resources windres compiled from
// @script_name@; do not edit.
#include "ui/module.h"

namespace {
// Any address inside the module tells the framework which module it is.
const char kAnchor = 0;
}  // namespace

ui::Module* @accessor@();
ui::Module* @accessor@() {
    static ui::Module* const module =
        ui::RegisterModule({"@module_file@", "@script_name@", nullptr, 0}, &kAnchor);
    return module;
}

namespace {
// Registered at load even when the module's code never asks.
ui::Module* const kRegistered = @accessor@();
}  // namespace
]])
  target_sources(${target} PRIVATE "${output}")
endfunction()

function(vibrel_add_resources target)
  cmake_parse_arguments(ARG "" "SCRIPT;MODULE_FILE;ACCESSOR" "FILES" ${ARGN})
  if(NOT ARG_ACCESSOR)
    set(ARG_ACCESSOR "${target}_resources")
  endif()
  get_filename_component(script_path "${ARG_SCRIPT}" ABSOLUTE)
  if(WIN32)
    vibrel_compile_resources(${target} "${script_path}" "${ARG_FILES}" "${ARG_ACCESSOR}"
                             "${ARG_MODULE_FILE}")
    return()
  endif()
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
