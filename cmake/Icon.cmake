# The program's icon as a PNG of one size, rendered at build time from the SVG.
set(VELOR_ICON_SVG ${PROJECT_SOURCE_DIR}/dist/linux/velor-config.svg)
function(velor_render_icon size png)
  get_filename_component(dir ${png} DIRECTORY)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND velor-helpgen icon ${VELOR_ICON_SVG} ${size} ${png}
    DEPENDS velor-helpgen ${VELOR_ICON_SVG}
    VERBATIM)
endfunction()
