# Run by `cmake --install` and by CPack: writes the manual page with the paths of
# the prefix it is being installed under, which is known only now (PREFIX of
# `make install`, or /usr in the package), and installs it.
# Set before: vexmoor_manual_in, vexmoor_manual_work, VEXMOOR_VERSION and the
# GNUInstallDirs directories vexmoor_datadir, vexmoor_docdir, vexmoor_mandir.

foreach(name datadir docdir mandir)
  if(IS_ABSOLUTE "${vexmoor_${name}}")
    set(vexmoor_full_${name} "${vexmoor_${name}}")
  else()
    set(vexmoor_full_${name} "${CMAKE_INSTALL_PREFIX}/${vexmoor_${name}}")
  endif()
endforeach()
# A plain "-" in roff prints as a hyphen (U+2010 on a UTF-8 terminal), which a
# path copied from the page must not hold: the paths say "\-", the ASCII minus.
string(REPLACE "-" "\\-" CMAKE_INSTALL_FULL_DATADIR "${vexmoor_full_datadir}")
string(REPLACE "-" "\\-" CMAKE_INSTALL_FULL_DOCDIR "${vexmoor_full_docdir}")

# One work file per destination, so installs into different places at the same
# time do not share it.
string(MD5 vexmoor_manual_key "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(vexmoor_manual "${vexmoor_manual_work}/${vexmoor_manual_key}/vexmoor.6")
configure_file("${vexmoor_manual_in}" "${vexmoor_manual}" @ONLY)
file(INSTALL "${vexmoor_manual}" DESTINATION "${vexmoor_full_mandir}/man6")
