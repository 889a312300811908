# Writes the version header of the executables: the project version, and `git describe` of
# the sources when they are a git checkout with git at hand. configure_file rewrites the
# header only when its text changes, so an unchanged description recompiles nothing.
#   cmake -DSOURCE_DIR=... -DVERSION=... -DOUT=... -P version.cmake
set(TIREL_VERSION_TEXT "${VERSION}")
find_program(GIT_PROGRAM git)
if(GIT_PROGRAM)
  execute_process(COMMAND ${GIT_PROGRAM} describe --tags --always --dirty
                  WORKING_DIRECTORY ${SOURCE_DIR}
                  OUTPUT_VARIABLE describe OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE status ERROR_QUIET)
  if(status EQUAL 0 AND describe)
    set(TIREL_VERSION_TEXT "${VERSION} (${describe})")
  endif()
endif()
file(WRITE ${OUT}.new "#pragma once\n// Made at build time by cmake/version.cmake.\n#define TIREL_VERSION_TEXT \"${TIREL_VERSION_TEXT}\"\n")
configure_file(${OUT}.new ${OUT} COPYONLY)
