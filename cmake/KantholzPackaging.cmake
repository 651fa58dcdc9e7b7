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
