# Debian's hardening flags, as dpkg-buildflags gives them with hardening=+all: fortified
# libc calls, the stack protector, format checks, and a read-only relocation table bound
# at start (relro, bindnow). Every build gets them, so the package is made from what the
# tests ran. Debian's compiler makes position-independent executables by itself
# (scripts/package-check.sh checks that the packaged ones are).
#
# The optimisation and debug levels stay the build type's, and the fortified calls come
# in only where the build type optimises (glibc warns about them otherwise). The fuzz
# build has its own instrumentation instead.
option(KAVREL_HARDENING "Compile and link with Debian's hardening flags (dpkg-buildflags)" ON)
find_program(KAVREL_DPKG_BUILDFLAGS dpkg-buildflags)
mark_as_advanced(KAVREL_DPKG_BUILDFLAGS)

function(kavrel_dpkg_buildflags name out)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
            ${KAVREL_DPKG_BUILDFLAGS} --get ${name}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "dpkg-buildflags --get ${name} failed (${rc}); configure with -DKAVREL_HARDENING=OFF to build without")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  set(${out} "${flags}" PARENT_SCOPE)
endfunction()

if(KAVREL_HARDENING AND NOT KAVREL_FUZZ)
  if(NOT KAVREL_DPKG_BUILDFLAGS)
    message(FATAL_ERROR "dpkg-buildflags not found (package dpkg-dev): run scripts/install-deps.sh, "
                        "or configure with -DKAVREL_HARDENING=OFF")
  endif()
  kavrel_dpkg_buildflags(CPPFLAGS cppflags)
  kavrel_dpkg_buildflags(CXXFLAGS cxxflags)
  kavrel_dpkg_buildflags(LDFLAGS ldflags)
  set(compile "")
  foreach(flag IN LISTS cppflags cxxflags)
    # -Wformat would lower the project's own -Wformat=2 (cmake/Warnings.cmake).
    if(flag MATCHES "^-(g|O)" OR flag STREQUAL "-Wformat")
      continue()
    elseif(flag MATCHES "^-D_FORTIFY_SOURCE")
      list(APPEND compile "$<$<NOT:$<CONFIG:Debug>>:${flag}>")
    else()
      list(APPEND compile "${flag}")
    endif()
  endforeach()
  add_compile_options(${compile})
  add_link_options(${ldflags})
  list(JOIN compile " " shown)
  list(JOIN ldflags " " shownLd)
  message(STATUS "Hardening (dpkg-buildflags): ${shown} ${shownLd}")
endif()
