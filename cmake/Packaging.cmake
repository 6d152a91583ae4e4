# SPDX-License-Identifier: GPL-3.0-or-later
# What `cmake --install` puts where, and the Debian package CPack builds from it
# (`cpack -G DEB` in the build directory; tools/check-package does it all).

foreach(program tallowin tallowin-manifest tallowin-analyse tallowin-check)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/data/copyright DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/tallowin)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tallowin)
set(CPACK_PACKAGE_VENDOR "The Tallowin developers")
set(CPACK_PACKAGE_CONTACT "Tallowin developers <packages@tallowin.cn>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "check how original a Chinese article is")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${PROJECT_HOMEPAGE_URL})
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "check how original a Chinese article is
Tallowin tells a copywriter how original a Chinese article is before it is
published. It cuts the article into segments of 36 characters, searches each
segment on the web search engine in a hidden Qt WebEngine browser and measures
how much of each result's title and abstract the engine highlights.
.
The main window lists every segment with the similar pages found for it and
sums up the article's originality and the number of similar articles on the
web. tallowin-check runs the same check from the command line;
tallowin-analyse reads saved result pages and tallowin-manifest publishes
update manifests for builds that check for updates.")
# Libraries come from dpkg-shlibdeps. What no binary links but the program needs
# at run time is named here: WebEngine's helper process, the X11 and Wayland
# platform plugins, and a Chinese font (the window's face and every result).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libqt6webenginecore6-bin, qt6-qpa-plugins, fonts-wqy-microhei | fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, qt6-wayland")

include(CPack)
