# Install rules: the layout of an installed program (see scripts/package.sh,
# which installs into a staging folder with the prefix /usr and packs it).
#
#   lib/pellum-printer-utility/   the programs, the printer libraries, files/
#                                 and icons/ (the program folder), and the
#                                 virtual printer's profiles.ini
#   bin/                          pellum-utility, pellumctl, pellum-virtual-printer:
#                                 links into the program folder
#   share/applications/, share/icons/hicolor/32x32/apps/   the menu entry
#   share/man/man1/pellumctl.1, share/bash-completion/completions/pellumctl
#                                 when the build makes them
#   lib/udev/rules.d/             USB printers for the group lp
#
# Only shipped files go to files/: what a run writes beside the programs in
# build/bin (the printer list, a virtual printer's state) is never installed.
set(PELLUM_INSTALL_DIR lib/pellum-printer-utility)
set(PELLUM_PROGRAMS pellum-utility pellumctl pellum-virtual-printer)

foreach(program IN LISTS PELLUM_PROGRAMS)
  if(TARGET ${program})
    # The printer libraries are loaded by full path; an installed program
    # needs no library search path of its own.
    set_target_properties(${program} PROPERTIES INSTALL_RPATH "")
    install(TARGETS ${program} RUNTIME DESTINATION ${PELLUM_INSTALL_DIR})
    # A relative link: /proc/self/exe names the real file, so the program
    # finds its folder whichever way it was started.
    set(link ${CMAKE_BINARY_DIR}/install-links/${program})
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/install-links)
    file(CREATE_LINK ../lib/pellum-printer-utility/${program} ${link} SYMBOLIC)
    install(FILES ${link} DESTINATION bin)
  endif()
endforeach()

# The virtual printer reads its model profiles beside itself.
if(TARGET pellum-virtual-printer)
  install(FILES ${CMAKE_SOURCE_DIR}/tools/virtual-printer/profiles.ini
          DESTINATION ${PELLUM_INSTALL_DIR})
endif()

foreach(lib TSPL_SDK CPCL_SDK ESC_SDK)
  if(TARGET ${lib})
    set_target_properties(${lib} PROPERTIES INSTALL_RPATH "")
    install(TARGETS ${lib} LIBRARY DESTINATION ${PELLUM_INSTALL_DIR})
  endif()
endforeach()

foreach(rel IN LISTS PELLUM_DATA_FILES)
  get_filename_component(dir ${rel} DIRECTORY)
  install(FILES ${CMAKE_SOURCE_DIR}/data/${rel} DESTINATION ${PELLUM_INSTALL_DIR}/${dir})
endforeach()
install(FILES ${PELLUM_LANGUAGE_FILE} DESTINATION ${PELLUM_INSTALL_DIR}/files)

install(FILES ${CMAKE_SOURCE_DIR}/data/desktop/pellum-printer-utility.desktop
        DESTINATION share/applications)
install(FILES ${CMAKE_SOURCE_DIR}/data/desktop/pellum-printer-utility.png
        DESTINATION share/icons/hicolor/32x32/apps)
install(FILES ${CMAKE_SOURCE_DIR}/data/desktop/60-pellum-printer-utility.rules
        DESTINATION lib/udev/rules.d)

# Made by the build of pellumctl when it can; installed when there.
install(FILES ${PELLUM_BIN_DIR}/pellumctl.1 DESTINATION share/man/man1 OPTIONAL)
install(FILES ${PELLUM_BIN_DIR}/pellumctl-completion.bash
        DESTINATION share/bash-completion/completions RENAME pellumctl OPTIONAL)
