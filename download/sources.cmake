# Exchanges with the devices go to TIREL_LINK_SOURCES.
list(APPEND TIREL_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/summaryrows.cpp
)
list(APPEND TIREL_LINK_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/archivedownload.cpp
)
