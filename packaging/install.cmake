# Installing Vexmoor like a Linux game: `make install` (cmake --install) puts the
# program, the demo launcher, the demo, the guides, the manual page, the desktop
# entry and its icon under the prefix; `make package` packs the same files into a
# Debian package for /usr with CPack.
#
# The program loads ROM sets and vexmoor.dat relative to the directory it starts
# in, so the demo is installed as a directory of its own and vexmoor-demo starts
# the program there.

include(GNUInstallDirs)

set(VEXMOOR_VERSION ${PROJECT_VERSION})  # the banner's and --version's too
set(packaging_src ${CMAKE_SOURCE_DIR}/packaging)
set(packaging_out ${CMAKE_BINARY_DIR}/packaging)
set(demo_install_dir ${CMAKE_INSTALL_DATADIR}/vexmoor/demo)

# ---------------------------------------------------------------- the program

install(TARGETS vexmoor RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# ---------------------------------------------------------------- the demo
# The launcher, the demo and the menu entry that starts it come with the demo
# (VEXMOOR_DEMO, on unless the program is built alone).

if(VEXMOOR_DEMO)
  # The launcher finds the demo from its own place, so an installed tree works under
  # any prefix and from a DESTDIR staging area alike.
  if(IS_ABSOLUTE "${CMAKE_INSTALL_BINDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_DATADIR}")
    set(VEXMOOR_DEMO_DIR "\"${CMAKE_INSTALL_FULL_DATADIR}/vexmoor/demo\"")
  else()
    file(RELATIVE_PATH demo_from_bin /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${demo_install_dir})
    set(VEXMOOR_DEMO_DIR "\"$here/${demo_from_bin}\"")
  endif()
  configure_file(${packaging_src}/vexmoor-demo.in ${packaging_out}/vexmoor-demo @ONLY)
  install(PROGRAMS ${packaging_out}/vexmoor-demo DESTINATION ${CMAKE_INSTALL_BINDIR})

  install(FILES
      ${CMAKE_BINARY_DIR}/demo/invaders/invaders.h
      ${CMAKE_BINARY_DIR}/demo/invaders/invaders.g
      ${CMAKE_BINARY_DIR}/demo/invaders/invaders.f
      ${CMAKE_BINARY_DIR}/demo/invaders/invaders.e
    DESTINATION ${demo_install_dir}/invaders)
  install(FILES ${CMAKE_BINARY_DIR}/demo/vexmoor.dat DESTINATION ${demo_install_dir})

  # The menu entry.
  install(FILES ${packaging_src}/vexmoor.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

  # The icon is drawn as a 16x16 pixel picture; the larger sizes are the same
  # pixels blown up, which suits an arcade screen.
  find_program(PACKAGING_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
  if(NOT PACKAGING_PYTHON3)
    find_program(PACKAGING_PYTHON3 python3 REQUIRED)
  endif()
  set(icon_sizes 16 32 48 64 128)
  set(icon_files "")
  foreach(size IN LISTS icon_sizes)
    set(icon ${packaging_out}/icons/${size}x${size}/vexmoor.png)
    list(APPEND icon_files ${icon})
    install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  add_custom_command(
    OUTPUT ${icon_files}
    COMMAND ${PACKAGING_PYTHON3} ${packaging_src}/make_icons.py ${packaging_src}/vexmoor.xpm
            ${packaging_out}/icons ${icon_sizes}
    DEPENDS ${packaging_src}/make_icons.py ${packaging_src}/vexmoor.xpm
    COMMENT "Drawing the menu icon")
  add_custom_target(vexmoor_icons ALL DEPENDS ${icon_files})
endif()

# ---------------------------------------------------------------- documentation

install(FILES
    ${CMAKE_SOURCE_DIR}/readme.txt
    ${CMAKE_SOURCE_DIR}/README.md
    ${CMAKE_SOURCE_DIR}/LICENSE
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The manual page names the installed demo and guide, so it is written when the
# prefix is known, at install time.
install(CODE "
  set(vexmoor_manual_in \"${packaging_src}/vexmoor.6.in\")
  set(vexmoor_manual_work \"${packaging_out}/manual\")
  set(VEXMOOR_VERSION \"${VEXMOOR_VERSION}\")
  set(vexmoor_datadir \"${CMAKE_INSTALL_DATADIR}\")
  set(vexmoor_docdir \"${CMAKE_INSTALL_DOCDIR}\")
  set(vexmoor_mandir \"${CMAKE_INSTALL_MANDIR}\")")
install(SCRIPT ${packaging_src}/install_manual.cmake)

# ---------------------------------------------------------------- the Debian package

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vexmoor)
set(CPACK_PACKAGE_VERSION ${VEXMOOR_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Installs with DESTDIR and the prefix /usr, so the manual page names /usr.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "The Vexmoor developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "emulator of late-1970s invader-type arcade boards")
# The long description: CPack indents it and marks the empty line for the control file.
set(CPACK_PACKAGE_DESCRIPTION
"Vexmoor emulates a family of black-and-white arcade boards of the late 1970s:
a Z80 processor, a 1-bit video memory shown rotated, an external shift register
and sound effects switched by output-port bits. It runs five invader-type ROM
sets that you supply, shows the picture in a window, maps the keyboard and a
gamepad onto the board's inputs and plays nine recorded samples for the effects.

Boglight, a small original game for the board with a sample bank of its own,
comes with it; vexmoor-demo plays it.")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Depends comes from the libraries the program links, through dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
