# The Windows folder of the programs (cmake --install): what they need beside them to run from
# anywhere. scripts/build-windows zips it and wraps it in the installer (velor-config.nsi).

# The icon, for Explorer, the taskbar and the Start menu: the SVG's sizes in one .ico.
find_program(VELOR_CONVERT convert REQUIRED)
set(ico_pngs "")
foreach(size 16 24 32 48 64 256)
  set(png ${CMAKE_CURRENT_BINARY_DIR}/icon/${size}.png)
  velor_render_icon(${size} ${png})
  list(APPEND ico_pngs ${png})
endforeach()
set(VELOR_ICO ${CMAKE_CURRENT_BINARY_DIR}/velor-config.ico)
add_custom_command(OUTPUT ${VELOR_ICO}
  COMMAND ${VELOR_CONVERT} ${ico_pngs} ${VELOR_ICO}
  DEPENDS ${ico_pngs}
  COMMENT "Windows icon velor-config.ico"
  VERBATIM)
add_custom_target(velor_windows_icon DEPENDS ${VELOR_ICO})
set(rc ${CMAKE_CURRENT_BINARY_DIR}/velor-config.rc)
file(WRITE ${rc} "IDI_ICON1 ICON \"${VELOR_ICO}\"\n")
set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${VELOR_ICO})
target_sources(velor-config PRIVATE ${rc})
add_dependencies(velor-config velor_windows_icon)
# A windowed program: no console window behind it (main.cpp attaches to the console of a
# prompt it is started from, for --version and --help).
set_target_properties(velor-config PROPERTIES WIN32_EXECUTABLE ON)
install(FILES ${VELOR_ICO} DESTINATION .)

# Qt's DLLs and the plugins the programs load: the Windows platform, its native style.
foreach(module Core Gui Widgets Network)
  install(FILES $<TARGET_FILE:Qt6::${module}> DESTINATION .)
endforeach()
install(FILES $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin> DESTINATION plugins/platforms)
if(TARGET Qt6::QWindowsVistaStylePlugin)
  install(FILES $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin> DESTINATION plugins/styles)
endif()
if(TARGET Qt6::QICOPlugin)
  install(FILES $<TARGET_FILE:Qt6::QICOPlugin> DESTINATION plugins/imageformats)
endif()
# Qt finds its plugins and translations beside the program wherever the folder is.
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/windows/qt.conf DESTINATION .)
# Qt's own French texts (buttons of the standard dialogs): Debian's qt6-translations-l10n, whose
# .qm files are the same on every system.
set(VELOR_QT_TRANSLATIONS_DIR /usr/share/qt6/translations CACHE PATH "Qt's .qm files")
install(FILES ${VELOR_QT_TRANSLATIONS_DIR}/qtbase_fr.qm DESTINATION translations)

# The compiler's run-time DLLs.
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                  OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
  get_filename_component(path "${path}" REALPATH)
  install(FILES ${path} DESTINATION .)
endforeach()

configure_file(${CMAKE_CURRENT_SOURCE_DIR}/windows/velor-config.nsi.in ${PROJECT_BINARY_DIR}/velor-config.nsi @ONLY)
