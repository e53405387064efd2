# What `cmake --install` puts where, relative to the prefix, so one tree
# works under /usr, /usr/local or any other folder:
#   bin/                      keylume, keylumectl
#   share/keylume/            uires/, the key maps, the default config.xml
#   lib/udev/rules.d/         70-keylume.rules (udev reads only /usr/lib and /etc)
#   share/applications/, share/icons/hicolor/, share/metainfo/   the desktop's view
#   share/doc/keylume/        LICENSE
# The Debian package takes all of it but LICENSE, and adds its own copyright
# and changelog (cmake/Package.cmake).
include(GNUInstallDirs)

set(keylume_data_dir ${CMAKE_INSTALL_DATADIR}/keylume)

install(TARGETS keylumectl RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES uires/config.xml DESTINATION ${keylume_data_dir})
# udev knows no prefix: the rule goes to lib/, never to a multiarch libdir.
install(FILES data/70-keylume.rules DESTINATION lib/udev/rules.d)
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT license)

if(KEYLUME_GUI)
  install(TARGETS keylume RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(DIRECTORY uires DESTINATION ${keylume_data_dir})
  install(FILES uires/keymap_led.xml uires/keymap_macro.xml DESTINATION ${keylume_data_dir})
  install(FILES data/org.keylume.Keylume.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES data/org.keylume.Keylume.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(DIRECTORY data/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
endif()
