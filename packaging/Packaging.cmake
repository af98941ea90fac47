# Debian packages, made by CPack from the install rules of the folders
# (component in brackets):
#   vxinstall-cli      [cli] vxinstall-cli, its man page and bash completion;
#                      no Qt, for hosts without a display
#   vxinstall          [vxinstall] the wizard, menu entry, icons, man page;
#                      depends on vxinstall-cli
#   vxinstall-devsim   [devsim] vxdevsim and the network lab (vxinstall-lab)
#   vxinstall-ansible  [ansible] the Ansible collection (Architecture: all)
# Build them from a release build with "cpack -G DEB" or the "package" target;
# scripts/check-packages builds and checks them.
#
# The version comes from project(VERSION) in the top CMakeLists.txt; the
# Debian revision and the history from packaging/changelog, whose newest
# entry must carry that version. The settings path and the log name keep
# 1.0.0.0 whatever the version: kFixedVersionText in platform/SettingsFile.h.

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

# Documentation of every package: copyright and changelog, and the lintian
# overrides that say which of its remarks do not apply to packages of our
# own. The README goes with the wizard; the command line's README and the
# example settings file (read by the command line and the wizard alike) go
# with vxinstall-cli.
set(vx_changelog_gz ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.Debian.gz)
vx_gzip(${vx_pkg_dir}/changelog ${vx_changelog_gz})
foreach(pair "cli;vxinstall-cli" "vxinstall;vxinstall" "devsim;vxinstall-devsim" "ansible;vxinstall-ansible")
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
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vxinstall-cli COMPONENT cli)
install(FILES ${vx_pkg_dir}/1.0.0.0.conf
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vxinstall-cli/examples COMPONENT cli)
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
set(CPACK_COMPONENTS_ALL cli vxinstall devsim ansible)

set(CPACK_DEBIAN_PACKAGE_RELEASE ${vx_debian_revision})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Tessivar <vxinstall@tessivar.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# The packages of this version ask for each other at exactly this version:
# the wizard and the command line share one settings file and one engine.
set(vx_deb_version ${PROJECT_VERSION}-${vx_debian_revision})
# Up to 1.0.0.0-1, vxinstall held the command line as well; vxinstall-cli
# takes those files over, and a vxinstall older than 1.0.0.0-2 cannot stay
# beside it. A fixed version: the split happened there, whatever comes next.
set(vx_before_split "vxinstall (<< 1.0.0.0-2~)")

# vxinstall-cli. Its Depends are what it links (shlibdeps) and nothing else.
set(CPACK_DEBIAN_CLI_PACKAGE_NAME vxinstall-cli)
set(CPACK_DEBIAN_CLI_PACKAGE_BREAKS "${vx_before_split}")
set(CPACK_DEBIAN_CLI_PACKAGE_REPLACES "${vx_before_split}")
set(CPACK_DEBIAN_CLI_PACKAGE_SUGGESTS "vxinstall, vxinstall-devsim")
set(CPACK_DEBIAN_CLI_DESCRIPTION
"install the Orvanta application on Vx devices, from the command line
Finds the Vx office multifunction devices of the local network segment (or
of address ranges), installs an Orvanta application package (.bin file) on
the devices you name, several at a time, and reports for every device
whether the installation succeeded and, if it did not, why.

vxinstall-cli is made for scripts and for hosts without a display: JSON
output, a CSV report from which the failed devices can be installed again,
and credentials read from a file or standard input, never from the command
line. It needs no graphical libraries; the wizard is in package vxinstall,
the Ansible collection that drives it in package vxinstall-ansible.

No settings file is installed; an example of every setting is in
/usr/share/doc/vxinstall-cli/examples.")

# vxinstall. Loaded at run time, so shlibdeps cannot see them: the Qt SVG
# plug-in (the icon) and Qt's own Chinese texts. A CJK font for the Chinese
# dialogs.
set(CPACK_DEBIAN_VXINSTALL_PACKAGE_NAME vxinstall)
set(CPACK_DEBIAN_VXINSTALL_PACKAGE_DEPENDS
  "vxinstall-cli (= ${vx_deb_version}), libqt6svg6, qt6-translations-l10n")
set(CPACK_DEBIAN_VXINSTALL_PACKAGE_RECOMMENDS "fonts-wqy-microhei")
set(CPACK_DEBIAN_VXINSTALL_PACKAGE_SUGGESTS "vxinstall-devsim")
set(CPACK_DEBIAN_VXINSTALL_DESCRIPTION
"install the Orvanta application on Vx multifunction devices
Finds the Vx office multifunction devices of the local network segment,
installs an Orvanta application package (.bin file) on the devices you
select, several at a time, and reports for every device whether the
installation succeeded and, if it did not, why.

This package holds vxinstall, a wizard for the desktop (English and
Simplified Chinese). It depends on vxinstall-cli, the command-line tool
for scripts with the same installation engine.")

# vxinstall-devsim. The lab builds its network from namespaces with ip(8)
# and runs vxinstall-cli in it.
set(CPACK_DEBIAN_DEVSIM_PACKAGE_NAME vxinstall-devsim)
set(CPACK_DEBIAN_DEVSIM_PACKAGE_DEPENDS "vxinstall-cli (= ${vx_deb_version}), iproute2")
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

# vxinstall-ansible. Python files only; it goes on the Ansible controller,
# vxinstall-cli on the hosts the module runs on.
set(CPACK_DEBIAN_ANSIBLE_PACKAGE_NAME vxinstall-ansible)
set(CPACK_DEBIAN_ANSIBLE_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_ANSIBLE_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_ANSIBLE_PACKAGE_DEPENDS "ansible-core (>= 2.14) | ansible (>= 7)")
set(CPACK_DEBIAN_ANSIBLE_PACKAGE_SUGGESTS "vxinstall-cli")
set(CPACK_DEBIAN_ANSIBLE_DESCRIPTION
"Ansible collection that installs the Orvanta application on Vx devices
The collection tessivar.vxinstall holds the module app, which runs
vxinstall-cli on a managed host (for example one host per site), installs
an Orvanta application package on the devices it names or finds, and
returns each device's result. With a version given, devices that already
run it are left alone and the task reports no change; check mode says
which devices would change.

Install this package on the Ansible controller and vxinstall-cli on the
managed hosts. Ansible finds the collection without configuration, in
/usr/share/ansible/collections.")

include(CPack)
