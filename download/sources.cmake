# Reading the archive memory out of a device (an exchange on the port).
list(APPEND TIREL_LINK_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/archivedownload.cpp
)
