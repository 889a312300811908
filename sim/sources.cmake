# The simulated devices' pseudo-terminal line and what runs on it (POSIX). main.cpp,
# makesamples.cpp and lortdriver.cpp are programs of their own.
list(APPEND TIREL_SIM_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/devicesim.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ptyline.cpp
  ${CMAKE_CURRENT_LIST_DIR}/replay.cpp
)
