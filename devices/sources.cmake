# The simulated devices without their line (Qt Core only, every platform): what they answer,
# and the archives they hold.
list(APPEND TIREL_DEVICE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/archivegen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/devicemodel.cpp
)
