# The launcher executable. The GTK/WebKitGTK shell lives in src/platform/linux/shell.
file(GLOB_RECURSE VEXO_APP_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/app/*.cpp)
add_executable(vexolauncher ${VEXO_APP_SOURCES})
target_link_libraries(vexolauncher PRIVATE vexo_commands)
