# The files that a Debian package carries in place of the upstream LICENSE
# and CHANGELOG.md, written from them when the package is made:
#   copyright    - the license in Debian's machine-readable format;
#   changelog.gz - CHANGELOG.md's released entries in the Debian changelog
#                  format, signed by the package's maintainer.

# Stops unless the newest released entry of CHANGELOG.md, its first
# "## [version] - YYYY-MM-DD" heading, is `version`.
function(telvix_check_changelog_version markdown version)
  set(date "[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]")
  file(STRINGS ${markdown} headings REGEX "^## \\[[0-9][^]]*\\] - ${date}$")
  set(newest "")
  if(headings)
    list(GET headings 0 newest)
    string(REGEX REPLACE "^## \\[([^]]*)\\].*$" "\\1" newest "${newest}")
  endif()
  if(NOT newest STREQUAL version)
    message(FATAL_ERROR "${markdown}: the newest entry is \"${newest}\", but the version "
                        "is ${version}; add a \"## [${version}] - YYYY-MM-DD\" entry")
  endif()
endfunction()

# `copyright` from LICENSE: its copyright line, then the license text with
# each line indented by one blank and each empty line written as " .".
function(telvix_debian_copyright license output)
  file(READ ${license} text)
  if(NOT text MATCHES "Copyright \\(c\\) ([^\n]+)\n\n(.*)$")
    message(FATAL_ERROR "${license}: no \"Copyright (c) ...\" line followed by the license text")
  endif()
  set(holder "${CMAKE_MATCH_1}")
  string(STRIP "${CMAKE_MATCH_2}" body)
  string(REGEX REPLACE "\n\n" "\n.\n" body "${body}")
  string(REGEX REPLACE "\n" "\n " body "${body}")
  file(WRITE ${output}
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: TELVIX

Files: *
Copyright: ${holder}
License: Expat
 ${body}
")
endfunction()

# The day of the week of a date, as Debian's changelog writes it.
function(telvix_day_name year month day out)
  set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  math(EXPR index "${month} - 1")
  list(GET offsets ${index} offset)
  if(month LESS 3)
    math(EXPR year "${year} - 1")
  endif()
  math(EXPR weekday "(${year} + ${year} / 4 - ${year} / 100 + ${year} / 400 + ${offset} + ${day}) % 7")
  set(names Sun Mon Tue Wed Thu Fri Sat)
  list(GET names ${weekday} name)
  set(${out} ${name} PARENT_SCOPE)
endfunction()

# `changelog` from CHANGELOG.md (Keep a Changelog): each "## [version] - date"
# entry, newest first, becomes one Debian entry; "### Kind" headings become
# "Kind:" lines, "- " items "* " items. [Unreleased] is left out. The newest
# entry must be the project's version.
function(telvix_debian_changelog markdown output package version maintainer)
  telvix_check_changelog_version(${markdown} ${version})
  file(READ ${markdown} text)
  # One list element per line: semicolons would split lines, so they travel
  # as a control character.
  string(ASCII 1 semicolon)
  string(REPLACE ";" "${semicolon}" text "${text}")
  string(REPLACE "`" "" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)

  set(result "")
  set(entry "")
  set(in_entry FALSE)
  list(APPEND lines "## [end]")
  foreach(line IN LISTS lines)
    if(line MATCHES "^## ")
      if(in_entry)
        string(STRIP "${entry}" entry)
        string(APPEND result "${heading}\n\n  ${entry}\n\n${trailer}\n\n")
      endif()
      set(in_entry FALSE)
      set(entry "")
      if(line MATCHES "^## \\[([0-9][^]]*)\\] - ([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
        set(entry_version ${CMAKE_MATCH_1})
        set(year ${CMAKE_MATCH_2})
        math(EXPR month "${CMAKE_MATCH_3}")
        math(EXPR day "${CMAKE_MATCH_4}")
        math(EXPR month_index "${month} - 1")
        list(GET months ${month_index} month_name)
        telvix_day_name(${year} ${month} ${day} day_name)
        set(heading "${package} (${entry_version}) unstable; urgency=medium")
        set(trailer " -- ${maintainer}  ${day_name}, ${day} ${month_name} ${year} 00:00:00 +0000")
        set(in_entry TRUE)
      endif()
    elseif(in_entry)
      if(line MATCHES "^### (.*)$")
        string(APPEND entry "  ${CMAKE_MATCH_1}:\n")
      elseif(line MATCHES "^- (.*)$")
        string(APPEND entry "  * ${CMAKE_MATCH_1}\n")
      elseif(line MATCHES "^  +(.*)$")
        string(APPEND entry "    ${CMAKE_MATCH_1}\n")
      elseif(line STREQUAL "")
        string(APPEND entry "\n")
      elseif(NOT line MATCHES "^\\[[^]]*\\]: ")
        string(APPEND entry "  ${line}\n")
      endif()
    endif()
  endforeach()

  string(REPLACE "${semicolon}" ";" result "${result}")
  string(STRIP "${result}" result)
  file(WRITE ${output} "${result}\n")
endfunction()

# Both files into `folder`, the changelog compressed as the manual pages are:
# no name or time stamp in the gzip header.
function(telvix_debian_files source_dir folder version maintainer gzip)
  telvix_debian_copyright(${source_dir}/LICENSE ${folder}/copyright)
  telvix_debian_changelog(${source_dir}/CHANGELOG.md ${folder}/changelog telvix ${version}
                          "${maintainer}")
  execute_process(COMMAND ${gzip} -9nc ${folder}/changelog OUTPUT_FILE ${folder}/changelog.gz
                  COMMAND_ERROR_IS_FATAL ANY)
endfunction()
