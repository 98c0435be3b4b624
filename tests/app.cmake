# The shell's tests: the embedded tables, the updater, the permissions and, under a display, the
# window "main", the page bridge and the launcher itself.
vexo_embed_assets(VEXO_TEST_FIXTURE_TABLE ${CMAKE_CURRENT_SOURCE_DIR}/app/pages/fixture test_fixture_assets)
vexo_embed_assets(VEXO_TEST_EMPTY_TABLE ${CMAKE_CURRENT_BINARY_DIR}/app/no-such-folder test_empty_assets)

# The window test's page: its own files and the page-side bridge, compiled from TypeScript.
set(VEXO_TEST_PAGE_DIR ${CMAKE_CURRENT_BINARY_DIR}/app/shell-page)
find_program(VEXO_TSC tsc HINTS ${CMAKE_SOURCE_DIR}/frontend/node_modules/.bin NO_DEFAULT_PATH)
if(NOT VEXO_TSC)
  message(WARNING "frontend/node_modules is not installed: the window tests will find no bridge module")
  set(VEXO_TSC_COMMAND ${CMAKE_COMMAND} -E echo "tsc is missing: run npm ci in frontend")
else()
  set(VEXO_TSC_COMMAND ${VEXO_TSC} --strict --target es2022 --lib es2022,dom --module esnext --outDir
                       ${VEXO_TEST_PAGE_DIR} ${CMAKE_SOURCE_DIR}/frontend/src/bridge.ts)
endif()
file(GLOB VEXO_TEST_PAGE_FILES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/app/pages/shell/*)
set(VEXO_TEST_PAGE_TABLE ${CMAKE_BINARY_DIR}/generated/test_shell_page_assets.cpp)
add_custom_command(
  OUTPUT ${VEXO_TEST_PAGE_TABLE}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${VEXO_TEST_PAGE_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_CURRENT_SOURCE_DIR}/app/pages/shell ${VEXO_TEST_PAGE_DIR}
  COMMAND ${VEXO_TSC_COMMAND}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND vexo-embed-assets ${VEXO_TEST_PAGE_DIR} ${VEXO_TEST_PAGE_TABLE} test_shell_page_assets
  DEPENDS vexo-embed-assets ${VEXO_TEST_PAGE_FILES} ${CMAKE_SOURCE_DIR}/frontend/src/bridge.ts
  COMMENT "Building the window test page"
  VERBATIM)

pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
vexo_test(app vexo_app vexo_app_assets PkgConfig::X11)
target_sources(test_app PRIVATE ${VEXO_TEST_FIXTURE_TABLE} ${VEXO_TEST_EMPTY_TABLE} ${VEXO_TEST_PAGE_TABLE})
target_compile_definitions(test_app PRIVATE VEXO_LAUNCHER_PATH="$<TARGET_FILE:vexolauncher>"
                                            VEXO_DEVHOST_PATH="$<TARGET_FILE:vexo-devhost>"
                                            VEXO_TEST_PAGE_DIR="${VEXO_TEST_PAGE_DIR}"
                                            VEXO_TEST_PAGES_DIR="${CMAKE_CURRENT_SOURCE_DIR}/app/pages"
                                            VEXO_CMAKE_COMMAND="${CMAKE_COMMAND}"
                                            VEXO_PUBKEY_CHECK="${CMAKE_SOURCE_DIR}/cmake/updater_pubkey.cmake")
add_dependencies(test_app vexolauncher vexo-devhost)
