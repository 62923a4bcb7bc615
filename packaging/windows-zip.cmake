# The Windows release zip, glyphset-VERSION-windows.zip, packed from two
# Windows trees built beforehand, each named here:
#
#   cmake -D TREE32=DIR -D TREE64=DIR -D OUTPUT=DIR -P packaging/windows-zip.cmake
#
# Each Windows tree installs (component Glyphset) its own module and tool and
# the files both widths share, so the zip holds Glyphset.wdx and glyphset.exe
# of TREE32 beside Glyphset.wdx64 and glyphset64.exe of TREE64.  CPack packs
# both trees into one archive (CPACK_INSTALL_CMAKE_PROJECTS) with TREE32's
# settings: the name, ZIP, the last commit's time on every entry.  The zip
# lands in OUTPUT, its 64-bit files listed after the 32-bit tree's.  `make
# dist` names win32-dist and win64-dist; the win32 test stage win32 and win64.
cmake_minimum_required(VERSION 3.25)

foreach(input TREE32 TREE64 OUTPUT)
  if(NOT DEFINED ${input} OR "${${input}}" STREQUAL "")
    message(FATAL_ERROR "usage: cmake -D TREE32=DIR -D TREE64=DIR -D OUTPUT=DIR -P ${CMAKE_CURRENT_LIST_FILE}")
  endif()
  get_filename_component(${input} "${${input}}" ABSOLUTE)
endforeach()

# A tree that is not built, or the two named the wrong way round, is said
# here, before CPack fails on a file it cannot find.
foreach(width 32 64)
  if(width EQUAL 32)
    set(module Glyphset.wdx)
  else()
    set(module Glyphset.wdx64)
  endif()
  if(NOT EXISTS "${TREE${width}}/${module}" OR NOT EXISTS "${TREE${width}}/cmake_install.cmake")
    message(FATAL_ERROR "TREE${width} (${TREE${width}}) holds no built ${module}: build the ${width}-bit "
                        "Windows tree first (make dist builds win${width}-dist, the test stage win${width}).")
  endif()
endforeach()

# TREE32's settings with both trees to install (cpack's -D comes before its
# configuration is read, which would set the one tree back).
set(scratch "${TREE32}/windows-zip")
file(REMOVE_RECURSE "${scratch}")
file(WRITE "${scratch}/CPackConfig.cmake" "include([[${TREE32}/CPackConfig.cmake]])
set(CPACK_INSTALL_CMAKE_PROJECTS [[${TREE32}]] Glyphset ALL / [[${TREE64}]] Glyphset ALL /)
")
execute_process(COMMAND "${CMAKE_CPACK_COMMAND}" --config "${scratch}/CPackConfig.cmake" -B "${scratch}"
                OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE status)
file(GLOB zips "${scratch}/glyphset-*-windows.zip")
list(LENGTH zips count)
if(NOT status EQUAL 0 OR NOT count EQUAL 1)
  message(FATAL_ERROR "cpack made no Windows zip (exit ${status}):\n${log}")
endif()
file(MAKE_DIRECTORY "${OUTPUT}")
get_filename_component(name "${zips}" NAME)
file(RENAME "${zips}" "${OUTPUT}/${name}")
file(REMOVE_RECURSE "${scratch}")
message(STATUS "windows-zip: ${OUTPUT}/${name}")
