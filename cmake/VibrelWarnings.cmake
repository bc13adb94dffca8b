# Warning flags for the project's own targets.
function(vibrel_set_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4)
    if(VIBREL_WERROR)
      target_compile_options(${target} PRIVATE /WX)
    endif()
  else()
    # Only for C++: a Windows module's resource script goes to windres, which
    # takes no warning flags.
    set(flags
      -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
      -Wnon-virtual-dtor -Wold-style-cast -Wcast-align -Woverloaded-virtual
      -Wformat=2 -Wimplicit-fallthrough)
    if(VIBREL_WERROR)
      list(APPEND flags -Werror)
    endif()
    target_compile_options(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${flags}>")
  endif()
endfunction()

# A target's headers under the paths the code includes them by
# ("dynamics/numeric.h"), in a folder of the target's own that holds nothing
# else. A target sees another's headers only by linking it, so an include
# that the layers forbid fails to compile. Files other than headers in the
# list are passed over, so a target's whole source list may be given.
function(vibrel_export_headers name)
  set(root "${CMAKE_BINARY_DIR}/include/${name}")
  foreach(header IN LISTS ARGN)
    if(NOT header MATCHES "\\.h$")
      continue()
    endif()
    get_filename_component(path "${header}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}" "${path}")
    get_filename_component(folder "${root}/${relative}" DIRECTORY)
    file(MAKE_DIRECTORY "${folder}")
    file(CREATE_LINK "${path}" "${root}/${relative}" SYMBOLIC)
  endforeach()
  get_target_property(type ${name} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${name} INTERFACE "${root}")
  elseif(type STREQUAL "EXECUTABLE")
    target_include_directories(${name} PRIVATE "${root}")
  else()
    target_include_directories(${name} PUBLIC "${root}")
  endif()
endfunction()

# The project's own libraries and programs: add_library and add_executable
# with the warning flags applied, so that no new target can miss them, and
# the headers they list exported in a folder of their own.
function(vibrel_add_library name)
  add_library(${name} ${ARGN})
  get_target_property(type ${name} TYPE)
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    vibrel_set_warnings(${name})
  endif()
  vibrel_export_headers(${name} ${ARGN})
endfunction()

function(vibrel_add_executable name)
  add_executable(${name} ${ARGN})
  vibrel_set_warnings(${name})
  vibrel_export_headers(${name} ${ARGN})
endfunction()
