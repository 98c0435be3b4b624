# Fake outside services for tests/blackbox/launch_devhost.sh: the game's download services and
# the client-mod mirror on 127.0.0.1, described to the development host by an endpoints file.
add_executable(launch_fake_services ${CMAKE_CURRENT_LIST_DIR}/launch_fake_services.cpp)
target_link_libraries(launch_fake_services PRIVATE vexo_fakes vexo_util)
set_target_properties(launch_fake_services PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/blackbox)
