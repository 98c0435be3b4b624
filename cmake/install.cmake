# The Linux build's identity on a desktop: `cmake --install` puts the launcher in bin/, its
# desktop entry in share/applications and its icons in the hicolor theme, so it shows up in the
# desktop's menu with its icon. The identity is the application context's own (the shell names
# the window's class after the identifier); tests/blackbox/launch_install.sh holds them together.
include(GNUInstallDirs)

set(VEXO_APP_ID com.vexorellium.launcher)
set(VEXO_APP_NAME VexoLauncher)

install(TARGETS vexolauncher RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Exec names the installed program; the prefix is known only when installing (--prefix).
set(VEXO_DESKTOP_ENTRY ${CMAKE_BINARY_DIR}/install/${VEXO_APP_ID}.desktop)
install(CODE "
  set(VEXO_APP_ID \"${VEXO_APP_ID}\")
  set(VEXO_APP_NAME \"${VEXO_APP_NAME}\")
  set(VEXO_INSTALLED_PROGRAM \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/vexolauncher\")
  configure_file(\"${CMAKE_CURRENT_LIST_DIR}/vexolauncher.desktop.in\" \"${VEXO_DESKTOP_ENTRY}\" @ONLY)
")
install(FILES ${VEXO_DESKTOP_ENTRY} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

foreach(icon "32x32.png;32x32" "128x128.png;128x128" "128x128@2x.png;256x256")
  list(GET icon 0 file)
  list(GET icon 1 size)
  install(FILES ${CMAKE_SOURCE_DIR}/icons/${file}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps
          RENAME ${VEXO_APP_ID}.png)
endforeach()
