# Fake Modrinth API for tests/blackbox/mods_devhost.sh.
add_executable(mods_fake_modrinth ${CMAKE_CURRENT_LIST_DIR}/mods_fake_modrinth.cpp)
target_link_libraries(mods_fake_modrinth PRIVATE vexo_fakes vexo_util)
set_target_properties(mods_fake_modrinth PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/blackbox)
