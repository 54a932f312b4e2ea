# Lists what a Windows file exports and which DLLs it imports, and fails on
# anything unexpected: an export that is not in EXPORTS, a missing one, or an
# imported DLL that is not in DLLS (compared without case, as Windows does).
#
#   cmake -DFILE=<dll or exe> -DOBJDUMP=<objdump> "-DEXPORTS=NAME;DESCRIPTION"
#         "-DDLLS=KERNEL32.dll;msvcrt.dll" -P check_pe_file.cmake

cmake_minimum_required(VERSION 3.25)

foreach(required FILE OBJDUMP)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "check_pe_file: ${required} not given")
  endif()
endforeach()
if(NOT EXISTS "${FILE}")
  message(FATAL_ERROR "check_pe_file: ${FILE} does not exist")
endif()

execute_process(COMMAND ${OBJDUMP} -p ${FILE}
  OUTPUT_VARIABLE headers ERROR_VARIABLE error RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "check_pe_file: ${OBJDUMP} failed on ${FILE}: ${error}")
endif()

# Imports: one "DLL Name: X" line per imported DLL.
string(REGEX MATCHALL "DLL Name: [^\n]+" dll_lines "${headers}")
set(dlls "")
foreach(line IN LISTS dll_lines)
  string(REGEX REPLACE "^DLL Name: " "" dll "${line}")
  list(APPEND dlls "${dll}")
endforeach()

# Exports: the "[ n] name" lines of the name pointer table, up to the next
# blank line.
set(exports "")
string(FIND "${headers}" "[Ordinal/Name Pointer] Table" table_start)
if(NOT table_start EQUAL -1)
  string(SUBSTRING "${headers}" ${table_start} -1 table)
  string(FIND "${table}" "\n\n" table_end)
  string(SUBSTRING "${table}" 0 ${table_end} table)
  string(REGEX MATCHALL "\\[ *[0-9]+\\] [^\n]+" export_lines "${table}")
  foreach(line IN LISTS export_lines)
    string(REGEX REPLACE "^\\[ *[0-9]+\\] " "" name "${line}")
    list(APPEND exports "${name}")
  endforeach()
endif()

get_filename_component(file_name "${FILE}" NAME)
list(JOIN exports " " shown_exports)
list(JOIN dlls " " shown_dlls)
message("${file_name}: exports ${shown_exports}")
message("${file_name}: imports ${shown_dlls}")

set(faults "")
list(SORT exports)
set(expected_exports ${EXPORTS})
list(SORT expected_exports)
if(NOT exports STREQUAL expected_exports)
  list(JOIN expected_exports " " shown_expected)
  list(APPEND faults "exports are '${shown_exports}', expected '${shown_expected}'")
endif()

string(TOLOWER "${DLLS}" allowed_dlls)
foreach(dll IN LISTS dlls)
  string(TOLOWER "${dll}" lower)
  if(NOT lower IN_LIST allowed_dlls)
    list(APPEND faults "imports ${dll}, which is not among the allowed DLLs")
  endif()
endforeach()

if(faults)
  list(JOIN faults "\n  " shown_faults)
  message(FATAL_ERROR "${file_name}:\n  ${shown_faults}")
endif()
