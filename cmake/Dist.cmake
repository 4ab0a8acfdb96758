# `make dist`: the source tarball NAME.tar.gz, made of the files that git
# tracks (with their changes not yet committed), under one folder NAME.
#
#   cmake -DSOURCE_DIR=<source> -DNAME=telvix-<version> -DOUTPUT=<file.tar.gz> -P cmake/Dist.cmake
#
# Build folders, caches and every other file git does not track stay out.
cmake_minimum_required(VERSION 3.25)
foreach(variable SOURCE_DIR NAME OUTPUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "Dist.cmake needs -D${variable}=...")
  endif()
endforeach()

get_filename_component(OUTPUT "${OUTPUT}" ABSOLUTE)
find_program(GIT git)
if(NOT GIT)
  message(FATAL_ERROR "make dist packs the files that git tracks and needs git (Debian package git)")
endif()
execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} rev-parse --is-inside-work-tree
                RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "make dist packs the files that git tracks, but ${SOURCE_DIR} is not a git checkout")
endif()

# A commit of the work tree as it stands, made without touching the work tree,
# the index or any branch; none when nothing tracked has changed.
execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} stash create
                OUTPUT_VARIABLE tree OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
if(tree STREQUAL "")
  set(tree HEAD)
else()
  message(NOTICE "make dist: the tarball holds changes to tracked files that are not committed yet")
endif()
execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} archive --format=tar.gz --prefix=${NAME}/
                        --output=${OUTPUT} ${tree}
                COMMAND_ERROR_IS_FATAL ANY)
message(STATUS "Wrote ${OUTPUT}")
