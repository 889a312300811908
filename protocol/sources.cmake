# What the devices and their peers exchange, as bytes (Qt Core only): the command bytes, the
# port file, the wire trace, the driver program's messages, the summary rows of a download
# file, the characteristic and table files, the live result frames.
list(APPEND TIREL_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/portfile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wiretrace.cpp
  ${CMAKE_CURRENT_LIST_DIR}/driver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/summaryrows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tablefile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/framedecoder.cpp
)
