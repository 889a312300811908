# The exchanges of the propeller tables with the measuring unit.
list(APPEND TIREL_LINK_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tableupload.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tablereadback.cpp
  ${CMAKE_CURRENT_LIST_DIR}/placeselection.cpp
)
