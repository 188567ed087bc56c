# The resources that every Windows program of the project carries:
#   qz_windows_resources(TARGET FILE_NAME DESCRIPTION [ICON])
# adds to TARGET a version resource (the project's version, product name,
# FILE_DESCRIPTION, copyright and licence), the application manifest (visual
# styles, per-monitor DPI awareness, long paths, Windows 7 to 11) and, with
# ICON, the program icon as icon 128. Both are made from the templates in
# src/app/res/windows.
include_guard(GLOBAL)

function(qz_windows_resources target file_name description)
  cmake_parse_arguments(R "ICON" "" "" ${ARGN})
  enable_language(RC)
  set(QZ_RES_FILE_NAME ${file_name})
  get_filename_component(QZ_RES_INTERNAL_NAME ${file_name} NAME_WE)
  set(QZ_RES_DESCRIPTION ${description})
  set(QZ_RES_VERSION ${PROJECT_VERSION})
  set(QZ_RES_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
  set(QZ_RES_VERSION_QUAD "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
  set(res ${PROJECT_SOURCE_DIR}/src/app/res)
  set(QZ_RES_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/${QZ_RES_INTERNAL_NAME}.manifest)
  if(R_ICON)
    set(QZ_RES_ICON "128 ICON \"${res}/QZ7100Convert.ico\"")
  else()
    set(QZ_RES_ICON "")
  endif()
  configure_file(${res}/windows/program.manifest.in ${QZ_RES_MANIFEST} @ONLY)
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${QZ_RES_INTERNAL_NAME}-resources.rc)
  configure_file(${res}/windows/program.rc.in ${rc} @ONLY)
  # The .rc names the icon and the manifest; a change to either rebuilds it.
  set_source_files_properties(${rc} PROPERTIES
    OBJECT_DEPENDS "${res}/QZ7100Convert.ico;${QZ_RES_MANIFEST}")
  target_sources(${target} PRIVATE ${rc})
endfunction()
