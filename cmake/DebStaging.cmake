# Run by CPack on the staged trees before they are packed, one tree per package (kavrel,
# and kavrel-data when the build made the map data). Debian strips the programs as dh_strip
# does, compresses manual pages and the changelog (gzip -9n: no name or time stamp, so the
# packages are reproducible) and wants the copyright file and changelog in each package's
# doc folder.
set(packages "")
foreach(component IN LISTS CPACK_COMPONENTS_ALL)
  string(TOUPPER "${component}" upper)
  set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/${component}${CPACK_PACKAGING_INSTALL_PREFIX}")
  if(NOT IS_DIRECTORY "${root}")
    message(FATAL_ERROR "staged tree of ${component} not found at ${root}")
  endif()
  set(root_${component} "${root}")
  list(APPEND packages "${component}")
  set(name_${component} "${CPACK_DEBIAN_${upper}_PACKAGE_NAME}")
endforeach()
set(program "${root_program}")
if(NOT EXISTS "${program}/bin/kavrel")
  message(FATAL_ERROR "the program's staged tree not found at ${program}")
endif()

function(kavrel_gzip path)
  execute_process(COMMAND gzip -9nf "${path}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "gzip ${path} failed: ${rc}")
  endif()
endfunction()

# As dh_strip does: no compiler identification (.comment) or .note section in the
# programs. CPack has stripped their symbols already.
file(GLOB programs "${program}/bin/*" "${program}/libexec/kavrel/*")
foreach(file IN LISTS programs)
  file(READ "${file}" magic LIMIT 4 HEX)
  if(magic STREQUAL "7f454c46")
    execute_process(COMMAND "${CPACK_KAVREL_STRIP}" --remove-section=.comment --remove-section=.note "${file}"
                    RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "${CPACK_KAVREL_STRIP} ${file} failed: ${rc}")
    endif()
  endif()
endforeach()

# The version has one source, the project's: the release notes that carry it by hand
# (the Debian changelog, the AppStream release list, the manual pages) must name it, and
# the changelog and the release list the same day. A release without them is a mistake
# worth stopping for.
set(version "${CPACK_PACKAGE_VERSION}")
file(STRINGS "${CMAKE_CURRENT_LIST_DIR}/debian-changelog" top LIMIT_COUNT 1)
if(NOT top MATCHES "^${CPACK_PACKAGE_NAME} \\(${version}\\) ")
  message(FATAL_ERROR "cmake/debian-changelog starts with '${top}': add an entry for ${version}")
endif()
file(STRINGS "${CMAKE_CURRENT_LIST_DIR}/debian-changelog" signed REGEX "^ -- " LIMIT_COUNT 1)
file(STRINGS "${program}/share/metainfo/io.kavrel.R72.metainfo.xml" release REGEX "<release " LIMIT_COUNT 1)
if(NOT release MATCHES "version=\"${version}\" date=\"([0-9]+)-([0-9]+)-([0-9]+)\"")
  message(FATAL_ERROR "the AppStream metadata's first release is '${release}': add one for ${version}")
endif()
set(releaseDate "${CMAKE_MATCH_1}-${CMAKE_MATCH_2}-${CMAKE_MATCH_3}")
set(year "${CMAKE_MATCH_1}")
math(EXPR month "${CMAKE_MATCH_2} - 1")
math(EXPR day "${CMAKE_MATCH_3}")
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(GET months ${month} monthName)
if(NOT signed MATCHES ", 0?${day} ${monthName} ${year} ")
  message(FATAL_ERROR "the changelog entry for ${version} ('${signed}') and the AppStream release (${releaseDate}) name other days")
endif()

file(GLOB_RECURSE manuals "${program}/share/man/*.[1-9]")
foreach(page IN LISTS manuals)
  file(STRINGS "${page}" heading REGEX "^[.]TH " LIMIT_COUNT 1)
  if(NOT heading MATCHES "\"Kavrel R72 ${version}\"")
    message(FATAL_ERROR "${page}: its heading '${heading}' does not name version ${version}")
  endif()
  kavrel_gzip("${page}")
endforeach()

# Each package carries the copyright file and the changelog. Copied by name: file(INSTALL)
# would put DESTDIR, which CPack still has set, in front.
foreach(component IN LISTS packages)
  set(doc "${root_${component}}/share/doc/${name_${component}}")
  file(MAKE_DIRECTORY "${doc}")
  file(COPY_FILE "${CMAKE_CURRENT_LIST_DIR}/debian-copyright" "${doc}/copyright")
  file(COPY_FILE "${CMAKE_CURRENT_LIST_DIR}/debian-changelog" "${doc}/changelog")
  file(CHMOD "${doc}/copyright" "${doc}/changelog" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  kavrel_gzip("${doc}/changelog")
endforeach()
