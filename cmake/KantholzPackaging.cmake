# The installable package: a relocatable archive made by CPack,
#   kantholz-<version>-linux-x86_64.tar.gz
# with the programs, the lettering font, the desktop entry, the icons, the
# file type for .kantholz projects and install.sh, which installs it for one
# user. Build the programs first, then run cpack in the build folder (it does
# not build anything itself).
if(NOT KANTHOLZ_BUILD_DESKTOP OR NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
  return()
endif()

# `install` and cpack take what is built; they never start a build of all.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

install(TARGETS kantholz kantholz-cli kantholz-server RUNTIME DESTINATION bin COMPONENT kantholz)
# Found by the programs as ../resources/fonts/ beside bin/.
install(FILES "${CMAKE_BINARY_DIR}/resources/fonts/Inter-Bold.woff2" DESTINATION resources/fonts COMPONENT kantholz)

set(linux "${CMAKE_SOURCE_DIR}/packaging/linux")
install(PROGRAMS "${linux}/install.sh" DESTINATION . COMPONENT kantholz)
install(FILES "${linux}/kantholz.desktop" DESTINATION share/applications COMPONENT kantholz)
install(FILES "${linux}/kantholz-mime.xml" DESTINATION share/mime/packages RENAME kantholz.xml COMPONENT kantholz)
install(FILES "${KANTHOLZ_RESOURCE_DIR}/icons/kantholz.svg" DESTINATION share/icons/hicolor/scalable/apps
        COMPONENT kantholz)
install(FILES "${linux}/application-x-kantholz.svg" DESTINATION share/icons/hicolor/scalable/mimetypes
        COMPONENT kantholz)

string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" platform)
set(CPACK_GENERATOR TGZ)
set(CPACK_PACKAGE_NAME kantholz)
set(CPACK_PACKAGE_VENDOR "Kantholz")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Kantholz – 3D-Modelle nach Maß")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_SYSTEM_NAME "${platform}")
set(CPACK_PACKAGE_FILE_NAME "kantholz-${PROJECT_VERSION}-${platform}")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/packages")
set(CPACK_COMPONENTS_ALL kantholz)
include(CPack)

# The Debian packages (debian/rules): `cmake --install build --prefix /usr`
# of the components deb_kantholz and deb_server, after building the
# programs and kantholz_deb_files. Paths are relative to the prefix.
set(deb_files "${CMAKE_BINARY_DIR}/deb")
set(deb_outputs "")
foreach(size 16 24 32 48 64 128 256 512)
  set(png "${deb_files}/icons/${size}x${size}/kantholz.png")
  add_custom_command(OUTPUT "${png}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${deb_files}/icons/${size}x${size}"
    COMMAND rsvg-convert -w ${size} -h ${size} -o "${png}" "${KANTHOLZ_RESOURCE_DIR}/icons/kantholz.svg"
    DEPENDS "${KANTHOLZ_RESOURCE_DIR}/icons/kantholz.svg" VERBATIM)
  list(APPEND deb_outputs "${png}")
  install(FILES "${png}" DESTINATION share/icons/hicolor/${size}x${size}/apps COMPONENT deb_kantholz EXCLUDE_FROM_ALL)
endforeach()
add_custom_target(kantholz_deb_files DEPENDS ${deb_outputs})

# The desktop entry runs the program from the PATH.
set(KANTHOLZ_EXEC kantholz)
set(KANTHOLZ kantholz)
configure_file("${linux}/kantholz.desktop" "${deb_files}/kantholz.desktop" @ONLY)

install(TARGETS kantholz kantholz-cli RUNTIME DESTINATION bin COMPONENT deb_kantholz EXCLUDE_FROM_ALL)
install(FILES "${CMAKE_BINARY_DIR}/resources/fonts/Inter-Bold.woff2" DESTINATION share/kantholz/fonts
        COMPONENT deb_kantholz EXCLUDE_FROM_ALL)
install(FILES "${deb_files}/kantholz.desktop" DESTINATION share/applications COMPONENT deb_kantholz EXCLUDE_FROM_ALL)
install(FILES "${linux}/kantholz-mime.xml" DESTINATION share/mime/packages RENAME kantholz.xml
        COMPONENT deb_kantholz EXCLUDE_FROM_ALL)
install(FILES "${KANTHOLZ_RESOURCE_DIR}/icons/kantholz.svg" DESTINATION share/icons/hicolor/scalable/apps
        COMPONENT deb_kantholz EXCLUDE_FROM_ALL)
install(FILES "${linux}/application-x-kantholz.svg" DESTINATION share/icons/hicolor/scalable/mimetypes
        COMPONENT deb_kantholz EXCLUDE_FROM_ALL)
install(FILES "${linux}/com.norrbo.kantholz.metainfo.xml" DESTINATION share/metainfo
        COMPONENT deb_kantholz EXCLUDE_FROM_ALL)
install(FILES "${linux}/kantholz-cli.1" "${linux}/kantholz.1" DESTINATION share/man/man1
        COMPONENT deb_kantholz EXCLUDE_FROM_ALL)

install(TARGETS kantholz-server RUNTIME DESTINATION bin COMPONENT deb_server EXCLUDE_FROM_ALL)
install(FILES "${linux}/kantholz-server.8" DESTINATION share/man/man8 COMPONENT deb_server EXCLUDE_FROM_ALL)
# The configuration lives in /etc whatever the prefix.
install(FILES "${linux}/kantholz-server.conf" DESTINATION /etc/kantholz-server COMPONENT deb_server EXCLUDE_FROM_ALL)
