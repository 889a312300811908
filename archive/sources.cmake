list(APPEND TIREL_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/cp1251.cpp
  ${CMAKE_CURRENT_LIST_DIR}/archivefile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/archivefigures.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shelf.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shelfcolumns.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shelfindex.cpp
  ${CMAKE_CURRENT_LIST_DIR}/decimaltext.cpp
  ${CMAKE_CURRENT_LIST_DIR}/headerdecoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/recorddecoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/report.cpp
  ${CMAKE_CURRENT_LIST_DIR}/archiveyear.cpp
  ${CMAKE_CURRENT_LIST_DIR}/csvexport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/savefile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/inputfile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/workfiles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/folderlock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/setsave.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chartscale.cpp
)

