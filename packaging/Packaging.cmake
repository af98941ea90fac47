# Debian packages, made by CPack from the install rules of the folders:
#   vxinstall         the wizard, vxinstall-cli, menu entry, icons, man pages,
#                     bash completion, documentation
#   vxinstall-devsim  vxdevsim and the network lab (vxinstall-lab)
# Build them from a release build with "cpack -G DEB" or the "package" target;
# scripts/check-packages builds and checks them.
#
# The version comes from project(VERSION) in the top CMakeLists.txt; the
# Debian revision and the history from packaging/changelog, whose newest
# entry must carry that version. The settings path and the log name keep
# 1.0.0.0 whatever the version: they are fixed in foundation/ and platform/.

if(NOT TARGET vxinstall)
  message(STATUS "Packages: off (they need the wizard, VX_BUILD_UI)")
  return()
endif()

set(vx_pkg_dir ${CMAKE_CURRENT_LIST_DIR})

# The newest changelog entry names the version being packaged.
file(STRINGS ${vx_pkg_dir}/changelog vx_changelog_top LIMIT_COUNT 1)
if(NOT vx_changelog_top MATCHES "^vxinstall \\(([^)]+)-([^)-]+)\\) ")
  message(FATAL_ERROR "packaging/changelog: the first line is not \"vxinstall (VERSION-REVISION) ...\"")
endif()
set(vx_changelog_version ${CMAKE_MATCH_1})
set(vx_debian_revision ${CMAKE_MATCH_2})
if(NOT vx_changelog_version STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "packaging/changelog's newest entry is ${vx_changelog_version}, "
    "the project is ${PROJECT_VERSION}: add an entry for ${PROJECT_VERSION}")
endif()

# Documentation of both packages: copyright and changelog; the README and an
# example settings file for vxinstall. The lintian overrides say which of its
# remarks do not apply to packages of our own.
set(vx_changelog_gz ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.Debian.gz)
vx_gzip(${vx_pkg_dir}/changelog ${vx_changelog_gz})
foreach(pair "vxinstall;vxinstall" "devsim;vxinstall-devsim")
  list(GET pair 0 component)
  list(GET pair 1 package)
  install(FILES ${vx_pkg_dir}/copyright ${vx_changelog_gz}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
  install(FILES ${vx_pkg_dir}/lintian/${package}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides COMPONENT ${component})
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/README.md
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vxinstall COMPONENT vxinstall)
install(FILES ${PROJECT_SOURCE_DIR}/cli/README.md
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vxinstall RENAME vxinstall-cli.md COMPONENT vxinstall)
install(FILES ${vx_pkg_dir}/1.0.0.0.conf
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vxinstall/examples COMPONENT vxinstall)
# Man pages of the wizard and of the lab (those of vxinstall-cli and
# vxdevsim live with their programs), with the project's version.
foreach(pair "vxinstall.1;vxinstall" "vxinstall-lab.1;devsim")
  list(GET pair 0 page)
  list(GET pair 1 component)
  configure_file(${vx_pkg_dir}/man/${page} ${CMAKE_CURRENT_BINARY_DIR}/packaging/${page} @ONLY)
  vx_install_man_page(${CMAKE_CURRENT_BINARY_DIR}/packaging/${page} ${component})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vxinstall)
set(CPACK_PACKAGE_VENDOR Tessivar)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL vxinstall devsim)

set(CPACK_DEBIAN_PACKAGE_RELEASE ${vx_debian_revision})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Tessivar <vxinstall@tessivar.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# vxinstall. Loaded at run time, so shlibdeps cannot see them: the Qt SVG
# plug-in (the icon) and Qt's own Chinese texts. A CJK font for the Chinese
# dialogs.
set(CPACK_DEBIAN_VXINSTALL_PACKAGE_NAME vxinstall)
set(CPACK_DEBIAN_VXINSTALL_PACKAGE_DEPENDS "libqt6svg6, qt6-translations-l10n")
set(CPACK_DEBIAN_VXINSTALL_PACKAGE_RECOMMENDS "fonts-wqy-microhei")
set(CPACK_DEBIAN_VXINSTALL_PACKAGE_SUGGESTS "vxinstall-devsim")
set(CPACK_DEBIAN_VXINSTALL_DESCRIPTION
"install the Orvanta application on Vx multifunction devices
Finds the Vx office multifunction devices of the local network segment,
installs an Orvanta application package (.bin file) on the devices you
select, several at a time, and reports for every device whether the
installation succeeded and, if it did not, why.

Two front ends share the same installation engine: vxinstall, a wizard for
the desktop (English and Simplified Chinese), and vxinstall-cli, a
command-line tool for scripts with JSON output and a CSV report from which
the failed devices can be installed again.

No settings file is installed; an example of every setting is in
/usr/share/doc/vxinstall/examples.")

# vxinstall-devsim. The lab builds its network from namespaces with ip(8).
set(CPACK_DEBIAN_DEVSIM_PACKAGE_NAME vxinstall-devsim)
set(CPACK_DEBIAN_DEVSIM_PACKAGE_DEPENDS "iproute2")
set(CPACK_DEBIAN_DEVSIM_PACKAGE_SUGGESTS "vxinstall")
set(CPACK_DEBIAN_DEVSIM_DESCRIPTION
"simulated Vx devices for trying vxinstall without hardware
vxdevsim plays the network services of one or many Vx multifunction
devices: the installer command service, the device-name responder and the
SNMP agent. It accepts application packages as a device would and records
what it received, so installations can be tried and tested without real
devices.

vxinstall-lab (run as root) builds a private network segment of simulated
devices from network namespaces and runs a command on it, for example a
device search with vxinstall-cli; nothing touches the machine's own
network, and everything is removed when the command ends.

Not needed to install applications on real devices.")

include(CPack)
