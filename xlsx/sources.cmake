# The workbook export links libxlsxwriter: a library of its own, so that the core, its fuzzers
# and the programs that write no workbook stay without it.
list(APPEND TIREL_XLSX_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/xlsxexport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shelfjournal.cpp
)
