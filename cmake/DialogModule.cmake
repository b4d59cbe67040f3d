# add_dialog_module(<name> SOURCES <files...> [LIBS <libs...>] [OUTPUT_DIRECTORY <dir>])
#
# Builds the dialog module <name>.zrd (a shared library loaded by the host with
# dlopen(RTLD_NOW | RTLD_LOCAL)) and the OBJECT library <name>_objects of the same
# sources, which tests link together with the framework. The module carries its own
# copy of the static libraries in LIBS and exports exactly GetInfo, StartRequest and
# Start: a version script hides everything else, --exclude-libs keeps the static
# libraries' symbols local and -Bsymbolic binds the module's calls to its own copy.
# Modules land in <build>/modules unless OUTPUT_DIRECTORY says otherwise.
function(add_dialog_module name)
  cmake_parse_arguments(M "" "OUTPUT_DIRECTORY" "SOURCES;LIBS" ${ARGN})
  set(ORVA_DIALOG_MODULE_MAP ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/dialog_module.map)
  if(NOT M_OUTPUT_DIRECTORY)
    set(M_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/modules)
  endif()
  add_library(${name}_objects OBJECT ${M_SOURCES})
  target_link_libraries(${name}_objects PUBLIC ${M_LIBS})

  add_library(${name} MODULE $<TARGET_OBJECTS:${name}_objects>)
  target_link_libraries(${name} PRIVATE ${M_LIBS})
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    SUFFIX ".zrd"
    LIBRARY_OUTPUT_DIRECTORY ${M_OUTPUT_DIRECTORY}
    LINK_DEPENDS ${ORVA_DIALOG_MODULE_MAP})
  target_link_options(${name} PRIVATE
    -Wl,--version-script=${ORVA_DIALOG_MODULE_MAP}
    -Wl,--exclude-libs,ALL
    -Wl,-Bsymbolic
    -Wl,--no-undefined)
endfunction()
