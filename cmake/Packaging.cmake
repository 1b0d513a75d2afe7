# Installation and the Debian package.
#
# One program root holds bin/Book, bin/Set and Res/ (the program finds Res/ beside its own folder
# through /proc/self/exe); a link on PATH starts Book. The desktop entry, the AppStream metainfo,
# the icons, the manual page and the package's documents go to the usual shared folders. The
# resources are the build's own staged Res/ tree: the content is built once.
#
#   cmake --build build && cmake --install build --prefix /some/where   (a tree that runs)
#   scripts/package.sh                                                   (the Debian package)
include(GNUInstallDirs)

set(GLIMMERPEN_APP_ID "com.kavrindremlas.Glimmerpen")
set(GLIMMERPEN_PROGRAM_ROOT "lib/glimmerpen" CACHE STRING
    "Folder below the prefix that holds bin/Book, bin/Set and Res/")
# AppStream wants web addresses for the homepage and the screenshots. The files under dist/screenshots/
# are meant to be published below this address; a distributor sets the real one.
set(GLIMMERPEN_WEB_ROOT "https://glimmerpen.example.org" CACHE STRING
    "Web address of the project; the screenshots are published in its screenshots/ folder")
set(GLIMMERPEN_MAINTAINER "Glimmerpen developers <glimmerpen@example.org>" CACHE STRING
    "Maintainer field of the Debian package")

# cpack and `cmake --install` take what the build made; building everything (tests included)
# before packaging is left to the caller, who builds only what the package needs.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(dist ${CMAKE_SOURCE_DIR}/dist)
set(dist_out ${CMAKE_BINARY_DIR}/dist)

install(TARGETS Book Set RUNTIME DESTINATION ${GLIMMERPEN_PROGRAM_ROOT}/bin)
# The shipped programs resolve every symbol at start and keep their relocations read-only.
target_link_options(Book PRIVATE -Wl,-z,relro,-z,now)
target_link_options(Set PRIVATE -Wl,-z,relro,-z,now)
install(DIRECTORY ${STAGE_RES}/ DESTINATION ${GLIMMERPEN_PROGRAM_ROOT}/Res
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
        DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                              WORLD_READ WORLD_EXECUTE)

# The launcher: a relative link, so that a staged tree runs wherever it lies.
cmake_path(RELATIVE_PATH GLIMMERPEN_PROGRAM_ROOT BASE_DIRECTORY ${CMAKE_INSTALL_BINDIR} OUTPUT_VARIABLE to_root)
file(MAKE_DIRECTORY ${dist_out})
file(CREATE_LINK ${to_root}/bin/Book ${dist_out}/glimmerpen SYMBOLIC)
install(FILES ${dist_out}/glimmerpen DESTINATION ${CMAKE_INSTALL_BINDIR})

configure_file(${dist}/glimmerpen.desktop.in ${dist_out}/${GLIMMERPEN_APP_ID}.desktop @ONLY)
configure_file(${dist}/glimmerpen.metainfo.xml.in ${dist_out}/${GLIMMERPEN_APP_ID}.metainfo.xml @ONLY)
install(FILES ${dist_out}/${GLIMMERPEN_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${dist_out}/${GLIMMERPEN_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The icon is the crayon of the logo, cut square; PNGs of the usual sizes are drawn from it.
set(icon_svg ${dist_out}/icons/scalable/${GLIMMERPEN_APP_ID}.svg)
set(icon_outputs ${icon_svg})
set(icon_commands COMMAND ${CMAKE_COMMAND} -DLOGO=${CMAKE_SOURCE_DIR}/content/icons/logo.svg -DOUT=${icon_svg}
                          -P ${CMAKE_SOURCE_DIR}/cmake/logo_icon.cmake)
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
foreach(size 16 24 32 48 64 128 256 512)
  set(png ${dist_out}/icons/${size}x${size}/${GLIMMERPEN_APP_ID}.png)
  list(APPEND icon_outputs ${png})
  list(APPEND icon_commands COMMAND ${CMAKE_COMMAND} -E make_directory ${dist_out}/icons/${size}x${size}
                            COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${icon_svg})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_command(OUTPUT ${icon_outputs} ${icon_commands}
                   DEPENDS ${CMAKE_SOURCE_DIR}/content/icons/logo.svg ${CMAKE_SOURCE_DIR}/cmake/logo_icon.cmake
                   COMMENT "Drawing the program's icons" VERBATIM)
add_custom_target(glimmerpen_icons ALL DEPENDS ${icon_outputs})
# The windows carry the icon too (docks and task switchers on X11 show it): Book holds the 64-pixel
# PNG in its own bytes.
set(window_icon_cpp ${CMAKE_BINARY_DIR}/generated/program_icon.cpp)
add_custom_command(OUTPUT ${window_icon_cpp}
                   COMMAND ${CMAKE_COMMAND} -DIN=${dist_out}/icons/64x64/${GLIMMERPEN_APP_ID}.png -DOUT=${window_icon_cpp}
                           -DNAME=kProgramIconPng -P ${CMAKE_SOURCE_DIR}/cmake/embed_file.cmake
                   DEPENDS ${dist_out}/icons/64x64/${GLIMMERPEN_APP_ID}.png ${CMAKE_SOURCE_DIR}/cmake/embed_file.cmake
                   COMMENT "Putting the icon into Book" VERBATIM)
add_custom_target(glimmerpen_window_icon DEPENDS ${window_icon_cpp})
add_dependencies(glimmerpen_window_icon glimmerpen_icons)
target_sources(Book PRIVATE ${window_icon_cpp})
add_dependencies(Book glimmerpen_window_icon)
install(FILES ${icon_svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# Manual page and the package's documents, compressed as Debian keeps them (no time stamp in gzip).
find_program(GZIP gzip REQUIRED)
set(docs_out ${dist_out}/doc)
add_custom_command(
  OUTPUT ${docs_out}/glimmerpen.6.gz ${docs_out}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${docs_out}
  COMMAND ${GZIP} -9nc ${dist}/glimmerpen.6 > ${docs_out}/glimmerpen.6.gz
  COMMAND ${GZIP} -9nc ${dist}/debian/changelog > ${docs_out}/changelog.gz
  DEPENDS ${dist}/glimmerpen.6 ${dist}/debian/changelog
  COMMENT "Compressing the manual page and the change log")
add_custom_target(glimmerpen_docs ALL DEPENDS ${docs_out}/glimmerpen.6.gz ${docs_out}/changelog.gz)
install(FILES ${docs_out}/glimmerpen.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${docs_out}/changelog.gz ${dist}/debian/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/glimmerpen)

# The Debian package (scripts/package.sh builds what it needs and runs cpack).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME glimmerpen)
set(CPACK_PACKAGE_VENDOR "Kavrin-Dremlas Vostrik")
set(CPACK_PACKAGE_CONTACT "${GLIMMERPEN_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "colouring book for small children")
set(CPACK_PACKAGE_DESCRIPTION_FILE ${dist}/debian/description)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_THREADS 2)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${GLIMMERPEN_WEB_ROOT}/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Drawn through OpenGL, which SDL loads at run time, so no library link shows it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libgl1")
# The removal scripts: a purge runs `Set remove` (every account's settings and the machine's go).
set(GLIMMERPEN_STATE_DIR /var/lib/glimmerpen)
set(GLIMMERPEN_SET ${CPACK_PACKAGING_INSTALL_PREFIX}/${GLIMMERPEN_PROGRAM_ROOT}/bin/Set)
foreach(script postinst prerm postrm)
  configure_file(${dist}/debian/${script}.in ${dist_out}/debian/${script} @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  list(APPEND CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${dist_out}/debian/${script})
endforeach()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
