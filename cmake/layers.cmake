# The layers of the program, checked at every configure. A file may include the program's
# headers of its own layer and of the layers below it only:
#   core   tirel_core (Qt Core only): file formats, decoders, the report, Sum8
#   link   tirel_link (+ serial port): the port, the device exchanges; the command-line tool
#   gui    tirel_gui (+ widgets): the windows and what only they use
#   sim    the simulator, on core only; nothing of the program includes it
# Qt's modules are held apart by the targets themselves: tirel_core is given only QtCore's
# headers, tirel_link adds QtSerialPort's.
#
# A header belongs to the layer of the source file of its name; a header without one to the
# highest layer of the headers it includes.

set(TIREL_LAYER_RANK_core 0)
set(TIREL_LAYER_RANK_link 1)
set(TIREL_LAYER_RANK_gui 2)
set(TIREL_LAYER_RANK_sim 1)

# The program's headers that `file` includes ("dir/name.h"), in out_var.
function(tirel_project_includes file out_var)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]+\"[a-z]+/[A-Za-z0-9_]+\\.h\"")
  set(result)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE ".*\"([^\"]+)\".*" "\\1" header "${line}")
    list(APPEND result ${header})
  endforeach()
  set(${out_var} ${result} PARENT_SCOPE)
endfunction()

# The layer of a header ("dir/name.h") in out_var.
function(tirel_header_layer header out_var)
  string(REGEX REPLACE "\\.h$" ".cpp" source ${header})
  if(DEFINED TIREL_LAYER_OF_${source})
    set(${out_var} ${TIREL_LAYER_OF_${source}} PARENT_SCOPE)
    return()
  endif()
  get_property(known GLOBAL PROPERTY TIREL_LAYER_OF_${header} SET)
  if(known)
    get_property(layer GLOBAL PROPERTY TIREL_LAYER_OF_${header})
    set(${out_var} ${layer} PARENT_SCOPE)
    return()
  endif()
  set(layer core)
  # Marked before the walk, so that headers that include each other end.
  set_property(GLOBAL PROPERTY TIREL_LAYER_OF_${header} core)
  if(EXISTS ${CMAKE_SOURCE_DIR}/${header})
    tirel_project_includes(${CMAKE_SOURCE_DIR}/${header} includes)
    foreach(included IN LISTS includes)
      tirel_header_layer(${included} included_layer)
      if(TIREL_LAYER_RANK_${included_layer} GREATER TIREL_LAYER_RANK_${layer}
         OR included_layer STREQUAL "sim")
        set(layer ${included_layer})
      endif()
    endforeach()
  endif()
  set_property(GLOBAL PROPERTY TIREL_LAYER_OF_${header} ${layer})
  set(${out_var} ${layer} PARENT_SCOPE)
endfunction()

function(tirel_check_layers)
  set(sources)
  foreach(layer core link gui sim)
    string(TOUPPER ${layer} upper)
    foreach(path IN LISTS TIREL_${upper}_SOURCES)
      file(RELATIVE_PATH source ${CMAKE_SOURCE_DIR} ${path})
      set(TIREL_LAYER_OF_${source} ${layer})
      list(APPEND sources ${source})
    endforeach()
  endforeach()
  file(GLOB cli RELATIVE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/cli/*.cpp)
  foreach(source IN LISTS cli)
    set(TIREL_LAYER_OF_${source} link)
    list(APPEND sources ${source})
  endforeach()

  set(faults)
  foreach(source IN LISTS sources)
    set(layer ${TIREL_LAYER_OF_${source}})
    string(REGEX REPLACE "\\.cpp$" ".h" own_header ${source})
    foreach(file ${source} ${own_header})
      if(NOT EXISTS ${CMAKE_SOURCE_DIR}/${file})
        continue()
      endif()
      tirel_project_includes(${CMAKE_SOURCE_DIR}/${file} includes)
      foreach(included IN LISTS includes)
        tirel_header_layer(${included} included_layer)
        if(TIREL_LAYER_RANK_${included_layer} GREATER TIREL_LAYER_RANK_${layer}
           OR (included_layer STREQUAL "sim" AND NOT layer STREQUAL "sim")
           OR (layer STREQUAL "sim" AND NOT included_layer MATCHES "^(core|sim)$"))
          list(APPEND faults "  ${file} (${layer}) includes ${included} (${included_layer})")
        endif()
      endforeach()
    endforeach()
  endforeach()
  if(faults)
    list(JOIN faults "\n" text)
    message(FATAL_ERROR "Includes across the layers (see cmake/layers.cmake):\n${text}")
  endif()
endfunction()
