# The layers of the program, checked at every configure (and by tests/check-layers on a copy of
# the tree). A file may include the program's headers of the layers its own layer builds on:
#   core    tirel_core (Qt Core only): file formats, decoders, the report, Sum8
#   xlsx    tirel_xlsx (+ libxlsxwriter): the workbook export, on core
#   link    tirel_link (+ serial port): the port, the device exchanges, on core
#   gui     tirel_gui (+ widgets): the windows and what only they use, on all of the above
#   device  tirel_device: the simulated devices without a line, on core
#   sim     tirel_sim: their pseudo-terminal line and the replay, on device and core
# and the programs, each on the libraries it links:
#   tirel-gui (app/main.cpp) on gui; tirel (cli/) on link and xlsx; lortdriver, the stand-in
#   driver, on core; tirel-devsim and tirel-makesamples on sim.
# Nothing of the program (core to gui, tirel-gui, tirel) includes the simulator.
# Qt's modules are held apart by the targets themselves: tirel_core is given only QtCore's
# headers, tirel_link adds QtSerialPort's.
#
# Each folder holds one layer's sources (TIREL_FOLDER_LAYER_<folder> below): core in archive/ and
# protocol/, xlsx in xlsx/, link in link/, download/, tables/ and logging/, gui in ui/, viewers/
# and app/, device in devices/, sim in sim/ (beside the programs of sim/ and cli/).
#
# A header belongs to the layer of the source file of its name; a header without one to the
# lowest layer that may include everything it includes (under sim/ and devices/ at least device). Includes
# are named from the top of the tree ("dir/name.h"): one that climbs ("../dir/name.h") fails,
# as it would hide a layer's folder.

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  cmake_minimum_required(VERSION 3.25)
endif()

set(TIREL_LAYER_USES_core core)
set(TIREL_LAYER_USES_xlsx core xlsx)
set(TIREL_LAYER_USES_link core link)
set(TIREL_LAYER_USES_gui core xlsx link gui)
set(TIREL_LAYER_USES_device core device)
set(TIREL_LAYER_USES_sim core device sim)
set(TIREL_LAYER_USES_cli core xlsx link cli)
set(TIREL_LAYER_USES_guiprogram core xlsx link gui)
set(TIREL_LAYER_USES_driver core)
set(TIREL_LAYER_USES_simprogram core device sim)
# The layer of each folder's sources: a file's folder tells its layer.
set(TIREL_FOLDER_LAYER_archive core)
set(TIREL_FOLDER_LAYER_protocol core)
set(TIREL_FOLDER_LAYER_xlsx xlsx)
set(TIREL_FOLDER_LAYER_link link)
set(TIREL_FOLDER_LAYER_download link)
set(TIREL_FOLDER_LAYER_tables link)
set(TIREL_FOLDER_LAYER_logging link)
set(TIREL_FOLDER_LAYER_ui gui)
set(TIREL_FOLDER_LAYER_viewers gui)
set(TIREL_FOLDER_LAYER_app gui)
set(TIREL_FOLDER_LAYER_devices device)
set(TIREL_FOLDER_LAYER_sim sim)
# The order in which a header without a source of its own is given the first layer that fits.
set(TIREL_LAYERS core xlsx link device sim gui cli)

# The quoted includes of `file`, as written, in out_var.
function(tirel_quoted_includes file out_var)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]+\"[^\"]+\"")
  set(result)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE ".*\"([^\"]+)\".*" "\\1" header "${line}")
    list(APPEND result ${header})
  endforeach()
  set(${out_var} ${result} PARENT_SCOPE)
endfunction()

# The program's headers among them ("dir/name.h"; a generated one has no folder), in out_var.
function(tirel_project_includes file out_var)
  tirel_quoted_includes(${file} includes)
  list(FILTER includes INCLUDE REGEX "^[a-z]+/[A-Za-z0-9_]+\\.h$")
  set(${out_var} ${includes} PARENT_SCOPE)
endfunction()

# The layer of a header ("dir/name.h") in out_var.
function(tirel_header_layer root header out_var)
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
  set(floor core)
  if(header MATCHES "^(sim|devices)/")
    set(floor device)
  endif()
  # Marked before the walk, so that headers that include each other end.
  set_property(GLOBAL PROPERTY TIREL_LAYER_OF_${header} ${floor})
  set(needed ${floor})
  if(EXISTS ${root}/${header})
    tirel_project_includes(${root}/${header} includes)
    foreach(included IN LISTS includes)
      tirel_header_layer(${root} ${included} included_layer)
      list(APPEND needed ${included_layer})
    endforeach()
  endif()
  set(layer gui)
  foreach(candidate IN LISTS TIREL_LAYERS)
    set(fits TRUE)
    foreach(used IN LISTS needed)
      if(NOT used IN_LIST TIREL_LAYER_USES_${candidate})
        set(fits FALSE)
      endif()
    endforeach()
    if(fits)
      set(layer ${candidate})
      break()
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY TIREL_LAYER_OF_${header} ${layer})
  set(${out_var} ${layer} PARENT_SCOPE)
endfunction()

# Checks every file of the tree at `root` whose layer the source lists (TIREL_<LAYER>_SOURCES)
# or the program list below give; a fault fails with every file named.
function(tirel_check_layers root)
  set(sources)
  foreach(layer core xlsx link gui device sim)
    string(TOUPPER ${layer} upper)
    foreach(path IN LISTS TIREL_${upper}_SOURCES)
      file(RELATIVE_PATH source ${root} ${path})
      set(TIREL_LAYER_OF_${source} ${layer})
      list(APPEND sources ${source})
    endforeach()
  endforeach()
  file(GLOB cli RELATIVE ${root} ${root}/cli/*.cpp)
  foreach(source IN LISTS cli)
    set(TIREL_LAYER_OF_${source} cli)
    list(APPEND sources ${source})
  endforeach()
  foreach(program "app/main.cpp|guiprogram" "sim/lortdriver.cpp|driver"
                  "sim/main.cpp|simprogram" "sim/makesamples.cpp|simprogram")
    string(REPLACE "|" ";" program ${program})
    list(GET program 0 source)
    list(GET program 1 layer)
    set(TIREL_LAYER_OF_${source} ${layer})
    list(APPEND sources ${source})
  endforeach()

  set(faults)
  foreach(source IN LISTS sources)
    set(layer ${TIREL_LAYER_OF_${source}})
    string(REGEX REPLACE "/.*" "" folder ${source})
    if(DEFINED TIREL_FOLDER_LAYER_${folder} AND NOT TIREL_FOLDER_LAYER_${folder} STREQUAL layer
       AND NOT layer MATCHES "program$|^driver$")
      list(APPEND faults
        "  ${source} (${layer}) lies in ${folder}/, the folder of the ${TIREL_FOLDER_LAYER_${folder}} layer")
    endif()
    string(REGEX REPLACE "\\.cpp$" ".h" own_header ${source})
    foreach(file ${source} ${own_header})
      if(NOT EXISTS ${root}/${file})
        continue()
      endif()
      tirel_quoted_includes(${root}/${file} quoted)
      foreach(included IN LISTS quoted)
        if(included MATCHES "(^|/)\\.\\.?/")
          list(APPEND faults "  ${file} (${layer}) includes ${included}: name it from the top")
        endif()
      endforeach()
      tirel_project_includes(${root}/${file} includes)
      foreach(included IN LISTS includes)
        tirel_header_layer(${root} ${included} included_layer)
        if(NOT included_layer IN_LIST TIREL_LAYER_USES_${layer})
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

# Script mode, for a copy of the tree: cmake -DTIREL_ROOT=DIR -P cmake/layers.cmake
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  foreach(list CORE XLSX LINK GUI DEVICE SIM)
    set(TIREL_${list}_SOURCES)
  endforeach()
  file(GLOB lists ${TIREL_ROOT}/*/sources.cmake)
  foreach(list IN LISTS lists)
    include(${list})
  endforeach()
  tirel_check_layers(${TIREL_ROOT})
endif()
