# The Debian package of the program (cmake --build build --target package):
#   /usr/bin/mero, /usr/bin/mero-admin          the program and its administration tool
#   /usr/share/mero/data.db3                     the delivered database; each user gets a copy at the
#                                                first start, the package never touches those copies
#   /usr/share/applications/mero.desktop         the menu entry
#   /usr/share/icons/hicolor/<n>x<n>/apps/mero.png  the application icon
#   /etc/xdg/Velmora/mero.ini                    the settings store, a configuration file that an
#                                                upgrade does not overwrite once the administrator
#                                                changed it
# The menu and icon caches are refreshed by the triggers of desktop-file-utils and the icon theme.

set(MERO_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)

install(FILES ${PROJECT_BINARY_DIR}/resources/data.db3 DESTINATION ${CMAKE_INSTALL_DATADIR}/mero
    PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(FILES ${MERO_PACKAGING_DIR}/mero.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons
    FILES_MATCHING PATTERN "*.png")
# The system-wide settings store belongs to the package only: an installation into a folder of one's
# own (scripts/run.sh) writes its store beside the program and keeps an existing one.
install(FILES ${MERO_PACKAGING_DIR}/mero.ini DESTINATION /etc/xdg/Velmora COMPONENT system_settings
    EXCLUDE_FROM_ALL)

set(MERO_CONFFILES ${PROJECT_BINARY_DIR}/packaging/conffiles)
file(WRITE ${MERO_CONFFILES} "/etc/xdg/Velmora/mero.ini\n")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mero)
set(CPACK_PACKAGE_VENDOR Velmora)
set(CPACK_PACKAGE_CONTACT "Velmora <podpora@velmora.cz>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Lokální pořizovací program MERO")
set(CPACK_PACKAGE_DESCRIPTION
    "Registration of collective agreements by year, their structured questionnaire, consistency\n\
checks, printed forms, and sending a year's valid agreements to the central processor. The\n\
user interface is in Czech; the data lives in one local SQLite database per user.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# One package from the default component and the settings store.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Unspecified system_settings)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.velmora.cz/mero")
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt6core6 (>= 6.4), libqt6gui6 (>= 6.4), libqt6widgets6 (>= 6.4), libqt6printsupport6 (>= 6.4), \
qt6-qpa-plugins (>= 6.4), libsqlite3-0 (>= 3.40), libcurl4 (>= 7.88), xdg-utils")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${MERO_CONFFILES})
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
