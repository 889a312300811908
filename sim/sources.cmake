# Simulator library files (not main.cpp nor lortdriver.cpp) go to TIREL_SIM_SOURCES.
list(APPEND TIREL_SIM_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/archivegen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/devicesim.cpp
)
