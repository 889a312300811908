list(APPEND TIREL_GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/textform.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reportview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reportprint.cpp
  ${CMAKE_CURRENT_LIST_DIR}/jobprogress.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphform.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphchartview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/receptform.cpp
  ${CMAKE_CURRENT_LIST_DIR}/viewerlook.cpp
  ${CMAKE_CURRENT_LIST_DIR}/workfileview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shelfform.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shelfmodel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/compareform.cpp
)
