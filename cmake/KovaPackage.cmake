# Installation layout and the Debian package (./kova package): the till, kova-receipt, the
# application menu entry and its icon.
include(GNUInstallDirs)
install(TARGETS kova-desktop RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET kova-receipt)
  install(TARGETS kova-receipt RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(FILES ${PROJECT_SOURCE_DIR}/packaging/kova-desktop.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/kova-desktop.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

set(CPACK_PACKAGE_NAME kova-desktop)
set(CPACK_PACKAGE_VENDOR "KOVA")
set(CPACK_PACKAGE_CONTACT "KOVA Desktop maintainers <desktop@kova.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Point-of-sale till for shop counters and restaurants")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # dependencies read from the linked libraries
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
