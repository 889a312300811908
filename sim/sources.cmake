# The devices without their line (Qt Core only, every platform) go to TIREL_DEVICE_SOURCES;
# the pseudo-terminal line and what runs on it to TIREL_SIM_SOURCES (POSIX). main.cpp and
# lortdriver.cpp are programs of their own.
list(APPEND TIREL_DEVICE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/archivegen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/devicemodel.cpp
)
list(APPEND TIREL_SIM_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/devicesim.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ptyline.cpp
  ${CMAKE_CURRENT_LIST_DIR}/replay.cpp
)
