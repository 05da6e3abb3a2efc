# `cpack -G DEB` in the build folder makes velor-config_<version>_<arch>.deb: the three programs,
# the desktop entry, the icons, the udev rule, the help documents and the man page under /usr.
set(CPACK_PACKAGE_NAME velor-config)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "velor-config")
set(CPACK_PACKAGE_CONTACT "velor-config maintainers <maintainers@velor-config.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Configuration et test des afficheurs VELOR SÉRIE")
# Lines of at most 80 columns, as the package's control file wants them.
set(CPACK_PACKAGE_DESCRIPTION "Lit et programme la configuration des afficheurs VELOR SÉRIE par
USB HID, et les teste depuis une console par port série, câble FTDI,
passerelle TCP ou USB HID. Comprend velor-cli pour les scripts et un
afficheur simulé (velor-sim).")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The build keeps its debug information; the package does not need it.
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
# Libraries come from dpkg-shlibdeps; the Qt plugins the program loads at run time (the X11
# platform, the SVG icon engine) are named by hand.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6svg6")
if(VELOR_LINKER_PACKS_RELOCS)
  # Packed relocations need a loader that reads them (C library 2.36); the symbols alone say less.
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libc6 (>= 2.36)")
endif()
# Qt's own dialogs speak French with its translations; the help menu opens documents through
# xdg-open. Both work without, in English or with a message naming the document.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, xdg-utils")
# Our own postrm also keeps CPack from adding an ldconfig call: the modules are private.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/dist/debian/postinst ${PROJECT_SOURCE_DIR}/dist/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)
