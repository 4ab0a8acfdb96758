# Fills in a manual page with configure_file: @TELVIX_VERSION@,
# @TELVIX_SOURCE_HOME@, and @TELVIX_REPORTING_BUGS@, the REPORTING BUGS
# section of docs/reporting-bugs.in that both pages share. The section is
# there only when TELVIX_SOURCE_HOME names a source home; a build without one
# sends readers to no made-up address.
#
# In a build: include() this file and call telvix_manual_page(IN OUT).
# As a script:
#   cmake -DIN=page.in -DOUT=page -DTELVIX_VERSION=1.0.0 [-DTELVIX_SOURCE_HOME=URL] \
#     -P cmake/ManualPage.cmake
set(TELVIX_REPORTING_BUGS_TEXT ${CMAKE_CURRENT_LIST_DIR}/../docs/reporting-bugs.in)

function(telvix_manual_page in out)
  set(TELVIX_REPORTING_BUGS "")
  if(NOT TELVIX_SOURCE_HOME STREQUAL "")
    file(READ "${TELVIX_REPORTING_BUGS_TEXT}" section)
    # The placeholder opens the line of the next section, so that the page
    # without it keeps no empty line.
    string(CONFIGURE "${section}" TELVIX_REPORTING_BUGS @ONLY)
  endif()
  configure_file("${in}" "${out}" @ONLY)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT DEFINED TELVIX_SOURCE_HOME)
    set(TELVIX_SOURCE_HOME "")
  endif()
  telvix_manual_page("${IN}" "${OUT}")
endif()
