# Reads the Windows modules' tables with objdump and fails unless the plug-in
# exports exactly its three entry points under their plain names, the
# language library holds resources and nothing else, and no module imports
# a compiler runtime DLL that would have to ship beside it, and no module
# exports, or imports from another of the project's modules, a name that
# <windows.h> renamed (ui::LoadStringA for ui::LoadString): such a name
# would not link for a client built the other way (UNICODE or not).
# cmake -DOBJDUMP=<objdump> -DCXXFILT=<c++filt> -DPLUGIN=<Vibrel.hxt>
#       -DLANGUAGE_LIBRARY=<Vibrel.lng> -DMODULES=<dll>|<dll>...
#       -P check_module_tables.cmake
cmake_policy(VERSION 3.25)

foreach(var OBJDUMP CXXFILT PLUGIN LANGUAGE_LIBRARY MODULES)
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

# The names a module imports from `dll`, as its import table lists them
# under "DLL Name:" up to the next blank line.
function(names_imported_from text dll out)
  set(names "")
  string(FIND "${text}" "DLL Name: ${dll}\n" start)
  if(NOT start EQUAL -1)
    string(SUBSTRING "${text}" ${start} -1 table)
    string(FIND "${table}" "\n\n" end)
    if(NOT end EQUAL -1)
      string(SUBSTRING "${table}" 0 ${end} table)
    endif()
    string(REGEX MATCHALL "\n\t[0-9a-f]+\t +[0-9]+ +[^\n]+" entries "${table}")
    foreach(entry IN LISTS entries)
      string(REGEX REPLACE "^\n\t[0-9a-f]+\t +[0-9]+ +" "" name "${entry}")
      list(APPEND names "${name}")
    endforeach()
  endif()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

# The names among `names` (mangled or plain) whose function name ends in the
# A or W that <windows.h> appends to a generic name: a lower-case letter,
# then A or W, then the parameter list or the end of a plain name.
function(renamed_names names out)
  set(found "")
  if(names)
    list(JOIN names "\n" joined)
    file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/module_names.txt" "${joined}\n")
    execute_process(COMMAND "${CXXFILT}"
                    INPUT_FILE "${CMAKE_CURRENT_BINARY_DIR}/module_names.txt"
                    OUTPUT_VARIABLE demangled RESULT_VARIABLE result)
    file(REMOVE "${CMAKE_CURRENT_BINARY_DIR}/module_names.txt")
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "${CXXFILT} failed: ${result}")
    endif()
    string(REPLACE "\n" ";" lines "${demangled}")
    foreach(line IN LISTS lines)
      if(line MATCHES "(^|::)[A-Za-z0-9_]*[a-z][AW](\\(|$)")
        list(APPEND found "${line}")
      endif()
    endforeach()
  endif()
  set(${out} "${found}" PARENT_SCOPE)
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

# Every module runs with only system DLLs and the project's own beside it,
# and its names of the project's own are the names the sources declare.
string(REPLACE "|" ";" modules "${MODULES}")
set(own_dlls "")
foreach(module IN LISTS modules)
  get_filename_component(name "${module}" NAME)
  list(APPEND own_dlls "${name}")
endforeach()
foreach(module IN LISTS modules)
  read_tables("${module}" tables)
  imported_dlls("${tables}" dlls)
  foreach(dll IN LISTS dlls)
    if(dll MATCHES "^lib(stdc\\+\\+|gcc_s|winpthread)")
      list(APPEND failures "${module} imports the runtime DLL ${dll}")
    endif()
  endforeach()
  exported_names("${tables}" exports)
  renamed_names("${exports}" renamed)
  foreach(name IN LISTS renamed)
    list(APPEND failures "${module} exports ${name}, a name renamed by <windows.h>")
  endforeach()
  foreach(dll IN LISTS own_dlls)
    names_imported_from("${tables}" "${dll}" imports)
    renamed_names("${imports}" renamed)
    foreach(name IN LISTS renamed)
      list(APPEND failures "${module} imports ${name} from ${dll}, a name renamed by <windows.h>")
    endforeach()
  endforeach()
endforeach()

if(failures)
  list(JOIN failures "\n  " shown)
  message(FATAL_ERROR "Windows module tables:\n  ${shown}")
endif()
