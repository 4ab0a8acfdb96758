# `make install` and `make uninstall`.
#
#   cmake -DACTION=install|uninstall -DBUILD_DIR=<build> -DPREFIX=<prefix> -P cmake/InstallTree.cmake
#
# install runs the build's install rules under PREFIX and $DESTDIR, with the
# programs stripped, and keeps a manifest of that install in
# <build>/install-manifests: every file it wrote and every folder it had to
# create (an install over an earlier one adds to its manifest). uninstall,
# given the same PREFIX and DESTDIR, removes exactly those and then the
# manifest; a folder that is not empty by then is left. CMake's
# own install_manifest.txt cannot serve: every install of the build tree,
# packaging included, rewrites it.
cmake_minimum_required(VERSION 3.25)
foreach(variable ACTION BUILD_DIR PREFIX)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "InstallTree.cmake needs -D${variable}=...")
  endif()
endforeach()
if(NOT IS_ABSOLUTE "${PREFIX}")
  message(FATAL_ERROR "PREFIX must be an absolute path, not \"${PREFIX}\"")
endif()
get_filename_component(BUILD_DIR "${BUILD_DIR}" ABSOLUTE)
string(REGEX REPLACE "/+$" "" PREFIX "${PREFIX}")
set(destdir "$ENV{DESTDIR}")
string(REGEX REPLACE "/+$" "" destdir "${destdir}")
set(destination "${destdir}${PREFIX}")
string(MD5 key "${destination}")
set(manifest "${BUILD_DIR}/install-manifests/${key}.txt")

# The paths of one kind ("file" or "folder") in a manifest.
function(manifest_entries kind out)
  set(entries "")
  if(EXISTS "${manifest}")
    file(STRINGS "${manifest}" lines)
    foreach(line IN LISTS lines)
      if(line MATCHES "^${kind} (.+)$")
        list(APPEND entries "${CMAKE_MATCH_1}")
      endif()
    endforeach()
  endif()
  set(${out} "${entries}" PARENT_SCOPE)
endfunction()

# The folders from `path` up to the first that exists, deepest first.
function(missing_folders path out)
  set(missing "")
  while(NOT path STREQUAL "" AND NOT EXISTS "${path}")
    list(APPEND missing "${path}")
    get_filename_component(path "${path}" DIRECTORY)
  endwhile()
  set(${out} "${missing}" PARENT_SCOPE)
endfunction()

if(ACTION STREQUAL "install")
  if(NOT EXISTS "${BUILD_DIR}/cmake_install.cmake")
    message(FATAL_ERROR "${BUILD_DIR} is not a configured build folder")
  endif()
  # The same install into a scratch folder first tells which files and folders
  # the install makes, before it changes anything where it goes.
  string(RANDOM LENGTH 12 suffix)
  set(scratch "${BUILD_DIR}/install-manifests/scratch-${suffix}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${scratch}
                          ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${scratch}" "${scratch}/*")
  file(GLOB_RECURSE folders LIST_DIRECTORIES true RELATIVE "${scratch}" "${scratch}/*")
  file(REMOVE_RECURSE "${scratch}")
  list(REMOVE_ITEM folders ${files})

  manifest_entries(file installed)
  manifest_entries(folder created)
  missing_folders("${destdir}" missing)
  list(APPEND created ${missing})
  foreach(folder IN LISTS folders)
    if(NOT EXISTS "${destdir}/${folder}")
      list(APPEND created "${destdir}/${folder}")
    endif()
  endforeach()
  foreach(file IN LISTS files)
    list(APPEND installed "${destdir}/${file}")
  endforeach()
  list(REMOVE_DUPLICATES installed)
  list(REMOVE_DUPLICATES created)
  execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX} --strip
                  COMMAND_ERROR_IS_FATAL ANY)

  set(text "# make install into ${destination}\n")
  foreach(file IN LISTS installed)
    string(APPEND text "file ${file}\n")
  endforeach()
  foreach(folder IN LISTS created)
    string(APPEND text "folder ${folder}\n")
  endforeach()
  file(WRITE "${manifest}" "${text}")
  message(STATUS "Recorded this install in ${manifest}; make uninstall removes it")

elseif(ACTION STREQUAL "uninstall")
  if(NOT EXISTS "${manifest}")
    message(FATAL_ERROR "No install into ${destination} is recorded in ${BUILD_DIR}: "
                        "nothing to uninstall (was it installed with another PREFIX or DESTDIR?)")
  endif()
  manifest_entries(file files)
  manifest_entries(folder folders)
  set(removed 0)
  foreach(file IN LISTS files)
    string(FIND "${file}" "${destdir}/" at)
    if(NOT at EQUAL 0)
      message(FATAL_ERROR "${manifest}: ${file} is not under ${destdir}/")
    endif()
  endforeach()
  foreach(file IN LISTS files)
    if(EXISTS "${file}" OR IS_SYMLINK "${file}")
      file(REMOVE "${file}")
      math(EXPR removed "${removed} + 1")
    else()
      message(STATUS "Already gone: ${file}")
    endif()
  endforeach()
  # Deepest first, so that a folder is empty when its turn comes.
  list(SORT folders)
  list(REVERSE folders)
  foreach(folder IN LISTS folders)
    file(GLOB left "${folder}/*" "${folder}/.*")
    if(left)
      message(STATUS "Left in place, not empty: ${folder}")
    elseif(IS_DIRECTORY "${folder}")
      file(REMOVE_RECURSE "${folder}")
    endif()
  endforeach()
  file(REMOVE "${manifest}")
  message(STATUS "Removed ${removed} files from ${destination}")
else()
  message(FATAL_ERROR "ACTION must be install or uninstall, not \"${ACTION}\"")
endif()
