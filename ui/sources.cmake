# What the main window and the viewers share: the application state, the modal prompts, the
# driver program's endpoint.
list(APPEND TIREL_GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/prompts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filelocations.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fonts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/driverendpoint.cpp
)
