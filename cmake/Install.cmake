# What `cmake --install` puts on the system, and the Debian packages made from it by CPack:
# kavrel (component "program") and, when the build made the map data, kavrel-data (component
# "data", the same on every architecture). Only the program, the simulator, their desktop
# files and the map data go in: tests, benchmarks, the build-time tools and the static
# libraries stay in the build tree.
include(GNUInstallDirs)
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME program)

install(TARGETS kavrel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The program itself, started by /usr/bin/kavrel.
install(TARGETS kavrel-gui RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/kavrel)
if(TARGET kavrel-r72sim)
  install(TARGETS kavrel-r72sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(FILES ${PROJECT_SOURCE_DIR}/data/io.kavrel.R72.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/data/io.kavrel.R72.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/data/icons/kavrel.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${PROJECT_SOURCE_DIR}/docs/kavrel.1
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
if(TARGET kavrel-r72sim)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/kavrel-r72sim.1
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
# The converted world outlines, when the build made them (tools/mapdata); the program
# looks for them in share/kavrel/map beside its libexec folder.
if(KAVREL_MAP_DATA_FILES)
  install(FILES ${KAVREL_MAP_DATA_FILES} DESTINATION ${CMAKE_INSTALL_DATADIR}/kavrel/map COMPONENT data)
endif()

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_SOURCE_GENERATOR "")
set(CPACK_PACKAGE_NAME kavrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Kavrel Field Systems")
set(CPACK_PACKAGE_CONTACT "Kavrel Field Systems <support@kavrel.example>")
# Each package has its own summary, the first line of its description. CPack puts the
# package summary in front of both unless it is CPack's own default.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
set(CPACK_DEBIAN_PROGRAM_DESCRIPTION
"terminal for the R72 vehicle field unit
Kavrel R72 is the terminal for an R72, the unit in a vehicle that reports its
position and passes short messages and files between the crew and base over
satellite, cellular, radio or Wi-Fi. It connects to the unit over a serial port
or the unit's own Wi-Fi and shows the link and network state, the GPS fix, the
message history and a box to send messages, file transfers, a map and an event
log. The emergency alarm is raised from the window or with a panic key (F7)
that works whichever program is in front.
.
The package also contains kavrel-r72sim, a simulator of the unit for training
and demonstrations.")
set(CPACK_DEBIAN_DATA_DESCRIPTION
"map data for Kavrel R72
The offline world map of Kavrel R72, the terminal for the R72 vehicle field
unit: Natural Earth's land and country outlines at three scales (public
domain) and GeoNames' names of the populated places of 1000 inhabitants or
more (CC BY 4.0), converted for the program.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME kavrel)
set(CPACK_DEBIAN_DATA_PACKAGE_NAME kavrel-data)
set(CPACK_DEBIAN_DATA_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_DATA_PACKAGE_SOURCE kavrel)
if(KAVREL_MAP_DATA_FILES)
  set(CPACK_COMPONENTS_ALL program data)
else()
  set(CPACK_COMPONENTS_ALL program)
endif()
# Debian ships stripped binaries, without their .comment and .note sections (DebStaging).
set(CPACK_STRIP_FILES ON)
set(CPACK_KAVREL_STRIP "${CMAKE_STRIP}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Kavrel Field Systems <support@kavrel.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.kavrel.example/")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# Linked libraries come from dpkg-shlibdeps. Named by hand, what is loaded at run time:
# libcanberra0, which the sound thread opens itself, libssl3 for libcrypto, opened when a
# settings password is first hashed or checked, and libqt6svg6's icon engine and
# image plugin that QIcon needs for the SVG icons (the lamps also link it, so it may
# appear twice), and Qt SQL's SQLite driver plugin that opens map packs. The X11 platform
# plugin is in libqt6gui6 on Debian 12, which the program links; qt6-qpa-plugins holds only
# the VNC and TUIO plugins.
# The map data is in kavrel-data, of the same version.
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_DEPENDS "libcanberra0, libssl3, libqt6svg6, libqt6sql6-sqlite")
if(KAVREL_MAP_DATA_FILES)
  string(APPEND CPACK_DEBIAN_PROGRAM_PACKAGE_DEPENDS ", kavrel-data (= ${PROJECT_VERSION})")
endif()
# Wi-Fi goes through NetworkManager when it is there; never pulled in on its own.
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SUGGESTS "network-manager")
set(CPACK_DEBIAN_DATA_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_DATA_PACKAGE_DEPENDS "")
# Debian's habits for the staged tree: compressed manuals, copyright and changelog, no
# .comment section; and the release notes checked against the project's version.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/DebStaging.cmake)
include(CPack)
