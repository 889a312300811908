list(APPEND TIREL_GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/exchangerunner.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mainform.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mainform_download.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mainform_driver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mainform_tables.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mainform_logging.cpp
  ${CMAKE_CURRENT_LIST_DIR}/programtext.cpp
  ${CMAKE_CURRENT_LIST_DIR}/progressgauge.cpp
  ${CMAKE_CURRENT_LIST_DIR}/startup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/terminationsignals.cpp
  ${CMAKE_CURRENT_LIST_DIR}/workdir.cpp
)
