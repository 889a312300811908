# Exchanges with the devices go to TIREL_LINK_SOURCES.
list(APPEND TIREL_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/setsave.cpp
  ${CMAKE_CURRENT_LIST_DIR}/summaryrows.cpp
)
list(APPEND TIREL_LINK_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/archivedownload.cpp
)
# The driver program: its start and its messages (Qt Core), the local endpoint (Qt Network).
list(APPEND TIREL_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/driver.cpp
)
list(APPEND TIREL_GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/driverendpoint.cpp
)
