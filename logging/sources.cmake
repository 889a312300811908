# Exchanges with the measuring unit (need the serial port; no widgets).
list(APPEND TIREL_LINK_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/livelog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/resultarray.cpp
)
