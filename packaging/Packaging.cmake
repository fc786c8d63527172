# The Debian packages: kalvera-cli (the headless runner, no Qt) and kalvera (the desktop program), made
# by `cpack -G DEB` in the build folder (scripts/package.sh). Each package carries its manual page, the
# copyright file and the changelog; the dependencies are read from the binaries by dpkg-shlibdeps.
include(GNUInstallDirs)
set(KALVERA_PACKAGING ${PROJECT_SOURCE_DIR}/packaging)
set(KALVERA_STAGE ${PROJECT_BINARY_DIR}/packaging)
set(KALVERA_MAINTAINER "The Kalvera developers <kalvera@users.noreply.github.com>"
    CACHE STRING "Maintainer named in the Debian packages")

# Manual pages and the changelog are shipped compressed at the highest level, without a time stamp,
# so that the same sources give the same package.
find_program(KALVERA_GZIP gzip REQUIRED)
function(kalvera_gzip file)
    execute_process(COMMAND ${KALVERA_GZIP} -n -9 -f -k ${file} COMMAND_ERROR_IS_FATAL ANY)
endfunction()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KALVERA_PACKAGING}/changelog)
configure_file(${KALVERA_PACKAGING}/changelog ${KALVERA_STAGE}/changelog COPYONLY)
kalvera_gzip(${KALVERA_STAGE}/changelog)

function(kalvera_package_docs component package page)
    configure_file(${KALVERA_PACKAGING}/${page}.1.in ${KALVERA_STAGE}/${page}.1 @ONLY)
    kalvera_gzip(${KALVERA_STAGE}/${page}.1)
    install(FILES ${KALVERA_STAGE}/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
    install(FILES ${KALVERA_PACKAGING}/copyright ${KALVERA_STAGE}/changelog.gz
            DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endfunction()

kalvera_package_docs(cli kalvera-cli kalvera-cli)
install(FILES ${KALVERA_PACKAGING}/kalvera-cli.bash-completion DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME kalvera-cli COMPONENT cli)
set(CPACK_COMPONENTS_ALL cli)
if(TARGET kalvera)
    kalvera_package_docs(gui kalvera kalvera)
    list(APPEND CPACK_COMPONENTS_ALL gui)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kalvera)
set(CPACK_PACKAGE_VENDOR "The Kalvera developers")
set(CPACK_PACKAGE_CONTACT "${KALVERA_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KALVERA_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://github.com/kalvera/kalvera")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_CLI_PACKAGE_NAME kalvera-cli)
set(CPACK_DEBIAN_CLI_PACKAGE_SECTION science)
set(CPACK_DEBIAN_CLI_PACKAGE_SUGGESTS "bash-completion, libsqliteodbc")
set(CPACK_COMPONENT_CLI_DESCRIPTION
    "raw-mix planning for cement plants, headless runner
Kalvera plans the raw mix of a cement plant: blends of quarry blasts,
stockpiles, additives, crude, clinker and coal computed by linear
programming under chemistry and tonnage constraints.
.
kalvera-cli runs the planning work of the desktop program without a
window, for batch planning, for scripts that feed plant systems and for
tests. Its reports are byte for byte those of the desktop program.")

set(CPACK_DEBIAN_GUI_PACKAGE_NAME kalvera)
set(CPACK_DEBIAN_GUI_PACKAGE_SECTION science)
# Qt loads its platform plugins at run time: no library link names them.
set(CPACK_DEBIAN_GUI_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_GUI_PACKAGE_RECOMMENDS "kalvera-cli (= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_GUI_DESCRIPTION
    "raw-mix planning for cement plants, desktop program
Kalvera plans the raw mix of a cement plant: blends of quarry blasts,
stockpiles, additives, crude, clinker and coal computed by linear
programming under chemistry and tonnage constraints.
.
This package holds the desktop program: the project database and its
tables, the four optimizations, the blast combination analysis, the
quarry map, imports of text files and workbooks, printing, and a menu
entry that opens .kvr project files.")

include(CPack)
