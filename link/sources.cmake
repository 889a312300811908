# The serial port and the device search (+ Qt Serial Port).
list(APPEND TIREL_LINK_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/comport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/comport_win.cpp
  ${CMAKE_CURRENT_LIST_DIR}/discovery.cpp
)
