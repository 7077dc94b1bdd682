# Writes the package's Debian changelog (OUTPUT, gzip -n compressed) for
# VERSION: the Debian form lintian reads, one entry that points to the
# project's own CHANGELOG.md, dated as that file dates the version (the
# newest dated version's date while the version is unreleased), so the
# package stays reproducible.
#   cmake -DCHANGELOG=... -DVERSION=... -DCONTACT=... -DOUTPUT=... -P debian_changelog.cmake
file(STRINGS ${CHANGELOG} headings REGEX "^## \\[")
set(date "")
foreach(heading ${headings})
  if(heading MATCHES "^## \\[([^]]+)\\] - ([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])")
    if(date STREQUAL "" OR CMAKE_MATCH_1 STREQUAL VERSION)
      set(year ${CMAKE_MATCH_2})
      set(month ${CMAKE_MATCH_3})
      set(day ${CMAKE_MATCH_4})
      set(date found)
    endif()
  endif()
endforeach()
if(date STREQUAL "")
  message(FATAL_ERROR "${CHANGELOG} dates no version (## [X.Y.Z] - YYYY-MM-DD)")
endif()
# RFC 2822, as a Debian changelog wants it; the weekday from the date.
execute_process(COMMAND env LC_ALL=C date -u -d "${year}-${month}-${day}" "+%a, %d %b %Y 00:00:00 +0000"
                OUTPUT_VARIABLE when OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cannot turn ${year}-${month}-${day} into a changelog date")
endif()
string(REGEX REPLACE "\\.gz$" "" plain ${OUTPUT})
file(WRITE ${plain} "rcheli (${VERSION}) unstable; urgency=medium

  * Version ${VERSION}; what changed is in CHANGELOG.md.gz beside this file.

 -- ${CONTACT}  ${when}
")
execute_process(COMMAND gzip -9nf ${plain} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cannot compress ${plain}")
endif()
