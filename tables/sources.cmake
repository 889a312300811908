# Table file formats and CRC go to TIREL_CORE_SOURCES, the exchanges to TIREL_LINK_SOURCES.
list(APPEND TIREL_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tablefile.cpp
)
list(APPEND TIREL_LINK_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tableupload.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tablereadback.cpp
)
list(APPEND TIREL_LINK_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/placeselection.cpp
)
