# A Windows version resource (file and product version, description), so
# that Properties > Details tells which Glyphset a file is.
#   glyphset_version_resource(TARGET FILE_NAME APP|DLL "DESCRIPTION")
function(glyphset_version_resource target file type description)
  set(GLYPHSET_RC_FILE ${file})
  set(GLYPHSET_RC_TYPE VFT_${type})
  set(GLYPHSET_RC_DESCRIPTION "${description}")
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}-version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()

# The program's manifest (cmake/glyphset.manifest) as its resource 1 of
# type 24, where Windows reads it when the program starts.
#   glyphset_manifest(TARGET)
function(glyphset_manifest target)
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}-manifest.rc)
  file(CONFIGURE OUTPUT ${rc} CONTENT "1 24 \"${PROJECT_SOURCE_DIR}/cmake/glyphset.manifest\"\n")
  target_sources(${target} PRIVATE ${rc})
  set_property(SOURCE ${rc} APPEND PROPERTY OBJECT_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/glyphset.manifest)
endfunction()
