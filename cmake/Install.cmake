# What `cmake --install` puts on the system, and the Debian package made from it by CPack.
# Only the program, the simulator and their desktop files go in: tests, benchmarks, the
# build-time sound tool and the static libraries stay in the build tree.
include(GNUInstallDirs)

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
# The converted world outlines, when the build made them (tools/mapdata); the program
# looks for them in share/kavrel/map beside its libexec folder.
if(KAVREL_MAP_DATA_FILES)
  install(FILES ${KAVREL_MAP_DATA_FILES} DESTINATION ${CMAKE_INSTALL_DATADIR}/kavrel/map)
endif()

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_SOURCE_GENERATOR "")
set(CPACK_PACKAGE_NAME kavrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Kavrel Field Systems")
set(CPACK_PACKAGE_CONTACT "Kavrel Field Systems <support@kavrel.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "terminal for the R72 vehicle field unit")
set(CPACK_PACKAGE_DESCRIPTION
"Kavrel R72 is the terminal for an R72, the unit in a vehicle that reports its
position and passes short messages and files between the crew and base over
satellite, cellular, radio or Wi-Fi. It connects to the unit over a serial port
or the unit's own Wi-Fi and shows the link and network state, the GPS fix, the
message history and a box to send messages, file transfers, a map and an event
log. The emergency alarm is raised from the window or with a panic key (F7)
that works whichever program is in front.
.
The package also contains kavrel-r72sim, a simulator of the unit for training
and demonstrations.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Debian ships stripped binaries.
set(CPACK_STRIP_FILES ON)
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
# appear twice), and Qt SQL's SQLite driver plugin that opens map packs. The X11 platform plugin is in libqt6gui6 on Debian 12, which the
# program links; qt6-qpa-plugins holds only the VNC and TUIO plugins.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcanberra0, libssl3, libqt6svg6, libqt6sql6-sqlite")
# Wi-Fi goes through NetworkManager when it is there; never pulled in on its own.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "network-manager")
# Debian's habits for the staged tree: compressed manual, copyright and changelog.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/DebStaging.cmake)
include(CPack)
