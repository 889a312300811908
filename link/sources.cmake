list(APPEND TIREL_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/portfile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wiretrace.cpp
)
list(APPEND TIREL_LINK_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/comport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/comport_win.cpp
  ${CMAKE_CURRENT_LIST_DIR}/discovery.cpp
)
