# Helpers for the install rules of every folder. Debian wants man pages and
# changelogs compressed with "gzip -9n" (no name or time stamp inside, so a
# rebuild gives the same bytes); man-db reads them compressed as well.
include(GNUInstallDirs)

# vx_gzip(<source> <output>): <output> is <source> compressed, remade when
# <source> changes; built with the default target.
function(vx_gzip source output)
  get_filename_component(name ${output} NAME)
  string(MAKE_C_IDENTIFIER "gzip_${name}" target)
  add_custom_command(OUTPUT ${output}
    COMMAND sh -c "gzip -9n -c \"$1\" > \"$2\"" sh ${source} ${output}
    DEPENDS ${source} VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${output})
endfunction()

# vx_install_man_page(<page> <component>): installs <page> (e.g. tool.1),
# compressed, into the man section its suffix names.
function(vx_install_man_page page component)
  get_filename_component(name ${page} NAME)
  string(REGEX MATCH "[0-9]$" section ${name})
  if(NOT section)
    message(FATAL_ERROR "${page}: the file name must end in the man section")
  endif()
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/man)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/man/${name}.gz)
  vx_gzip(${page} ${output})
  install(FILES ${output} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT ${component})
endfunction()
