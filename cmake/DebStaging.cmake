# Run by CPack on the staged tree before it is packed: Debian compresses manual pages and
# the changelog (gzip -9n: no name or time stamp, so the package is reproducible) and
# wants the copyright file and changelog in the package's doc folder.
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
if(NOT EXISTS "${root}/bin/kavrel")
  message(FATAL_ERROR "staged tree not found at ${root}")
endif()

function(kavrel_gzip path)
  execute_process(COMMAND gzip -9nf "${path}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "gzip ${path} failed: ${rc}")
  endif()
endfunction()

file(GLOB_RECURSE manuals "${root}/share/man/*.[1-9]")
foreach(page IN LISTS manuals)
  kavrel_gzip("${page}")
endforeach()

# A release without its changelog entry is a mistake worth stopping for.
file(STRINGS "${CMAKE_CURRENT_LIST_DIR}/debian-changelog" top LIMIT_COUNT 1)
if(NOT top MATCHES "^${CPACK_PACKAGE_NAME} \\(${CPACK_PACKAGE_VERSION}\\) ")
  message(FATAL_ERROR "cmake/debian-changelog starts with '${top}': add an entry for ${CPACK_PACKAGE_VERSION}")
endif()

# Copied by name: file(INSTALL) would put DESTDIR, which CPack still has set, in front.
set(doc "${root}/share/doc/${CPACK_PACKAGE_NAME}")
file(MAKE_DIRECTORY "${doc}")
file(COPY_FILE "${CMAKE_CURRENT_LIST_DIR}/debian-copyright" "${doc}/copyright")
file(COPY_FILE "${CMAKE_CURRENT_LIST_DIR}/debian-changelog" "${doc}/changelog")
file(CHMOD "${doc}/copyright" "${doc}/changelog" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
kavrel_gzip("${doc}/changelog")
