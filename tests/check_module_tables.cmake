# Reads the Windows modules' tables with objdump and fails unless the plug-in
# exports exactly its three entry points under their plain names, the
# language library holds resources and nothing else, and no module imports
# a compiler runtime DLL that would have to ship beside it.
# cmake -DOBJDUMP=<objdump> -DPLUGIN=<Vibrel.hxt> -DLANGUAGE_LIBRARY=<Vibrel.lng>
#       -DMODULES=<dll>|<dll>... -P check_module_tables.cmake
cmake_policy(VERSION 3.25)

foreach(var OBJDUMP PLUGIN LANGUAGE_LIBRARY MODULES)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_module_tables.cmake needs -D${var}=...")
  endif()
endforeach()

set(failures "")

function(read_tables module out)
  execute_process(COMMAND "${OBJDUMP}" -p "${module}"
                  OUTPUT_VARIABLE text RESULT_VARIABLE result ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -p ${module} failed: ${errors}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The names in the export table's name pointer list, which ends at the
# first blank line.
function(exported_names text out)
  set(names "")
  string(FIND "${text}" "[Ordinal/Name Pointer] Table\n" start)
  if(NOT start EQUAL -1)
    string(SUBSTRING "${text}" ${start} -1 table)
    string(FIND "${table}" "\n\n" end)
    string(SUBSTRING "${table}" 0 ${end} table)
    string(REGEX MATCHALL "\n[ \t]*\[ *[0-9]+\] [^\n]+" entries "${table}")
    foreach(entry IN LISTS entries)
      string(REGEX REPLACE "^\n[ \t]*\[ *[0-9]+\] " "" name "${entry}")
      list(APPEND names "${name}")
    endforeach()
  endif()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

function(imported_dlls text out)
  string(REGEX MATCHALL "DLL Name: [^\n]+" entries "${text}")
  set(dlls "")
  foreach(entry IN LISTS entries)
    string(REGEX REPLACE "^DLL Name: " "" dll "${entry}")
    list(APPEND dlls "${dll}")
  endforeach()
  set(${out} "${dlls}" PARENT_SCOPE)
endfunction()

# Vibrel.hxt: exactly the three entry points, undecorated.
read_tables("${PLUGIN}" plugin_tables)
exported_names("${plugin_tables}" exports)
list(SORT exports)
set(expected HxtLoadCommandEntry HxtOnAddCommandMenu HxtOnCommand)
if(NOT exports STREQUAL expected)
  list(JOIN exports ", " shown)
  list(JOIN expected ", " wanted)
  list(APPEND failures "${PLUGIN} exports [${shown}], not exactly [${wanted}]")
endif()

# Vibrel.lng: resources, no code to run, nothing exported or imported.
read_tables("${LANGUAGE_LIBRARY}" language_tables)
exported_names("${language_tables}" language_exports)
imported_dlls("${language_tables}" language_imports)
if(language_exports)
  list(JOIN language_exports ", " shown)
  list(APPEND failures "${LANGUAGE_LIBRARY} exports ${shown}")
endif()
if(language_imports)
  list(JOIN language_imports ", " shown)
  list(APPEND failures "${LANGUAGE_LIBRARY} imports ${shown}")
endif()
if(NOT language_tables MATCHES "AddressOfEntryPoint[ \t]+0+\n")
  list(APPEND failures "${LANGUAGE_LIBRARY} has an entry point")
endif()
if(NOT language_tables MATCHES "Resource Directory")
  list(APPEND failures "${LANGUAGE_LIBRARY} holds no resources")
endif()

# Every module runs with only system DLLs and the project's own beside it.
string(REPLACE "|" ";" modules "${MODULES}")
foreach(module IN LISTS modules)
  read_tables("${module}" tables)
  imported_dlls("${tables}" dlls)
  foreach(dll IN LISTS dlls)
    if(dll MATCHES "^lib(stdc\\+\\+|gcc_s|winpthread)")
      list(APPEND failures "${module} imports the runtime DLL ${dll}")
    endif()
  endforeach()
endforeach()

if(failures)
  list(JOIN failures "\n  " shown)
  message(FATAL_ERROR "Windows module tables:\n  ${shown}")
endif()
