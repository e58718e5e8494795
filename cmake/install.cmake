# The installed program, laid out as it expects to find itself (lib/utils/paths.h):
#   <prefix>/bin/korvanell              the executable, with the resource folder's items
#                                       (icons, locales, print) beside it
#   <prefix>/symbols, palettes, tiles, fonts, addons, dbus, VERSION, LICENSE
#   <prefix>/korvanell-*.inx            what makes Inkscape offer the program's commands and formats
# The source tree keeps all of this data in resources/. For Inkscape, <prefix> is a folder of its
# user extension folder; `scripts/bootstrap.sh install` installs there.

set(KORVANELL_BUNDLED_FOLDERS symbols palettes tiles fonts addons dbus)
set(KORVANELL_BUNDLED_FILES VERSION LICENSE)
set(KORVANELL_RESOURCE_FOLDERS icons locales print)

# The extension descriptions come from the command registry and the format table, through a
# small program that links them.
add_executable(generate_inx tools/generate_inx.cpp)
target_link_libraries(generate_inx PRIVATE korvanell_commands)
set(KORVANELL_INX_DIR ${PROJECT_BINARY_DIR}/inx)
add_custom_command(
  OUTPUT ${KORVANELL_INX_DIR}/generated
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
          $<TARGET_FILE:generate_inx> ${KORVANELL_INX_DIR} bin/$<TARGET_FILE_NAME:korvanell>
  COMMAND ${CMAKE_COMMAND} -E touch ${KORVANELL_INX_DIR}/generated
  DEPENDS generate_inx
  COMMENT "Writing the extension descriptions"
  VERBATIM)
add_custom_target(korvanell_inx ALL DEPENDS ${KORVANELL_INX_DIR}/generated)

# Descriptions of an earlier install whose command or format is gone would still be offered.
install(CODE [[
  file(GLOB old_inx "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/korvanell-*.inx")
  if(old_inx)
    file(REMOVE ${old_inx})
  endif()
]])
install(TARGETS korvanell RUNTIME DESTINATION bin)
foreach(folder ${KORVANELL_BUNDLED_FOLDERS})
  install(DIRECTORY resources/${folder} DESTINATION . OPTIONAL)
endforeach()
foreach(file ${KORVANELL_BUNDLED_FILES})
  install(FILES resources/${file} DESTINATION .)
endforeach()
foreach(folder ${KORVANELL_RESOURCE_FOLDERS})
  # Catalogues are installed compiled; their sources stay in the tree.
  install(DIRECTORY resources/${folder} DESTINATION bin OPTIONAL PATTERN "*.po" EXCLUDE)
endforeach()
install(DIRECTORY ${KORVANELL_INX_DIR}/ DESTINATION . FILES_MATCHING PATTERN "*.inx")
