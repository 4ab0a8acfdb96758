# Fills in a manual page: @TELVIX_VERSION@ and @TELVIX_SOURCE_HOME@ as set.
# The page's REPORTING BUGS section, between the comment lines
# `.\" begin: reporting bugs` and `.\" end: reporting bugs`, is kept only when
# TELVIX_SOURCE_HOME names a source home; a build without one sends readers
# to no made-up address. The marker lines themselves are dropped.
#
# In a build: include() this file and call telvix_manual_page(IN OUT).
# As a script:
#   cmake -DIN=page.in -DOUT=page -DTELVIX_VERSION=1.0.0 [-DTELVIX_SOURCE_HOME=URL] \
#     -P cmake/ManualPage.cmake
function(telvix_manual_page in out)
  file(READ "${in}" text)
  set(begin_marker ".\\\" begin: reporting bugs\n")
  set(end_marker ".\\\" end: reporting bugs\n")
  string(FIND "${text}" "${begin_marker}" begin)
  string(FIND "${text}" "${end_marker}" end)
  if(begin EQUAL -1 OR end LESS begin)
    message(FATAL_ERROR "${in} has no REPORTING BUGS section between its markers")
  endif()
  string(LENGTH "${begin_marker}" begin_length)
  string(LENGTH "${end_marker}" end_length)
  string(SUBSTRING "${text}" 0 ${begin} before)
  math(EXPR section_start "${begin} + ${begin_length}")
  math(EXPR section_length "${end} - ${section_start}")
  string(SUBSTRING "${text}" ${section_start} ${section_length} section)
  math(EXPR after_start "${end} + ${end_length}")
  string(SUBSTRING "${text}" ${after_start} -1 after)
  if(TELVIX_SOURCE_HOME STREQUAL "")
    set(section "")
  endif()
  string(CONFIGURE "${before}${section}${after}" page @ONLY)
  file(CONFIGURE OUTPUT "${out}" CONTENT "${page}" @ONLY)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT DEFINED TELVIX_SOURCE_HOME)
    set(TELVIX_SOURCE_HOME "")
  endif()
  telvix_manual_page("${IN}" "${OUT}")
endif()
