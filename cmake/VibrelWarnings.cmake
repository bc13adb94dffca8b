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

# The project's own libraries and programs: add_library and add_executable
# with the warning flags applied, so that no new target can miss them.
function(vibrel_add_library name)
  add_library(${name} ${ARGN})
  vibrel_set_warnings(${name})
endfunction()

function(vibrel_add_executable name)
  add_executable(${name} ${ARGN})
  vibrel_set_warnings(${name})
endfunction()
