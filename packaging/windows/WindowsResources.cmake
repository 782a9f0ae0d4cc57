# Windows resources for a program: icon, manifest and version information, compiled by windres.
# The icon file holds the program's hand-drawn 16 and 32 pixel images, put together by ImageMagick.
find_program(SNAPWICK_MAGICK convert REQUIRED)
set(SNAPWICK_ICO ${CMAKE_BINARY_DIR}/packaging/windows/snapwick.ico)
set(SNAPWICK_MANIFEST ${CMAKE_CURRENT_LIST_DIR}/snapwick.manifest)
set(snapwick_icon_images ${PROJECT_SOURCE_DIR}/src/shell/resources/snapwick-16.png
                         ${PROJECT_SOURCE_DIR}/src/shell/resources/snapwick-32.png)
add_custom_command(OUTPUT ${SNAPWICK_ICO}
  COMMAND ${SNAPWICK_MAGICK} ${snapwick_icon_images} ${SNAPWICK_ICO}
  DEPENDS ${snapwick_icon_images}
  COMMENT "Putting the program icon's images into snapwick.ico"
  VERBATIM)
add_custom_target(snapwick_ico DEPENDS ${SNAPWICK_ICO})

# Adds the resources to the program's target, with the description its file properties show.
function(snapwick_windows_resources target description)
  set(SNAPWICK_RC_PROGRAM ${target})
  set(SNAPWICK_RC_DESCRIPTION ${description})
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/snapwick.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS "${SNAPWICK_ICO};${SNAPWICK_MANIFEST}")
  add_dependencies(${target} snapwick_ico)
endfunction()
