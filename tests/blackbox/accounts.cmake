# Fake account service, mirrors, Telegram and Microsoft chain for tests/blackbox/accounts_devhost.sh.
add_executable(accounts_fake_services ${CMAKE_CURRENT_LIST_DIR}/accounts_fake_services.cpp)
target_link_libraries(accounts_fake_services PRIVATE vexo_fakes vexo_util)
set_target_properties(accounts_fake_services PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/blackbox)
