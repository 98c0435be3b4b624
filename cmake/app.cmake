# The launcher: the GTK/WebKitGTK shell, the embedded front end and the executable.
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(WEBKITGTK REQUIRED IMPORTED_TARGET webkit2gtk-4.1)

# The public key release packages are verified with: base64 of a minisign public-key file.
set(VEXO_UPDATER_PUBKEY
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgQTlEMEM1N0ZFQUU5MjE5NApSV1NVSWVucWY4WFFxVWVFSk1tYUx5cW90Q1BLYXlvSWhud21WOXVBaWI4cjRhNlBoZGo5bWhMYgo="
    CACHE STRING "Updater public key (base64 of the minisign .pub file)")
set(VEXO_UPDATER_MAX_PACKAGE_MIB 512 CACHE STRING "The largest update package accepted, in MiB (after content decoding)")
if(NOT VEXO_UPDATER_MAX_PACKAGE_MIB MATCHES "^[1-9][0-9]*$")
  message(FATAL_ERROR "VEXO_UPDATER_MAX_PACKAGE_MIB must be a whole number of MiB above 0, not '${VEXO_UPDATER_MAX_PACKAGE_MIB}'")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/updater_pubkey.cmake)
vexo_check_updater_pubkey("${VEXO_UPDATER_PUBKEY}")

set(VEXO_FRONTEND_DIST ${CMAKE_SOURCE_DIR}/frontend/dist CACHE PATH "The front end's build output to embed")

# Turns a folder into a generated source whose function NAME() returns its files as a table of
# brotli-compressed entries. A missing folder gives an empty table.
add_executable(vexo-embed-assets ${CMAKE_SOURCE_DIR}/tools/embed-assets/embed_assets.cpp
                                 ${CMAKE_SOURCE_DIR}/src/util/embedded_assets.cpp
                                 ${CMAKE_SOURCE_DIR}/src/util/unicode.cpp ${CMAKE_SOURCE_DIR}/src/util/unicode_tables.cpp)
target_include_directories(vexo-embed-assets PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(vexo-embed-assets PRIVATE PkgConfig::BROTLI)

function(vexo_embed_assets out_var dir function)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${dir}/*)
  set(output ${CMAKE_BINARY_DIR}/generated/${function}.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
    COMMAND vexo-embed-assets ${dir} ${output} ${function}
    DEPENDS vexo-embed-assets ${files}
    COMMENT "Embedding ${dir}"
    VERBATIM)
  set(${out_var} ${output} PARENT_SCOPE)
endfunction()

# The shell on GTK 3 and WebKitGTK 4.1.
file(GLOB VEXO_SHELL_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/platform/linux/shell/*.cpp)
add_library(vexo_shell STATIC ${VEXO_SHELL_SOURCES})
target_include_directories(vexo_shell PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(vexo_shell PUBLIC vexo_platform PkgConfig::WEBKITGTK PkgConfig::GTK3)

# Start-up, the application context, the page's bridge routing and the plug-ins.
file(GLOB VEXO_APP_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/app/*.cpp ${CMAKE_SOURCE_DIR}/src/app/update/*.cpp)
list(REMOVE_ITEM VEXO_APP_SOURCES ${CMAKE_SOURCE_DIR}/src/app/main.cpp)
vexo_embed_assets(VEXO_FRONTEND_TABLE ${VEXO_FRONTEND_DIST} vexo_frontend_assets)
vexo_embed_assets(VEXO_ICON_TABLE ${CMAKE_SOURCE_DIR}/icons vexo_icon_assets)
add_library(vexo_app STATIC ${VEXO_APP_SOURCES})
target_include_directories(vexo_app PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(vexo_app PUBLIC vexo_commands vexo_shell)
target_compile_definitions(vexo_app PRIVATE VEXO_UPDATER_PUBKEY="${VEXO_UPDATER_PUBKEY}"
                                            VEXO_UPDATER_MAX_PACKAGE_MIB=${VEXO_UPDATER_MAX_PACKAGE_MIB})

# The embedded tables live apart from vexo_app so that tests can bring their own.
add_library(vexo_app_assets STATIC ${VEXO_FRONTEND_TABLE} ${VEXO_ICON_TABLE})
target_link_libraries(vexo_app_assets PUBLIC vexo_platform)

add_executable(vexolauncher ${CMAKE_SOURCE_DIR}/src/app/main.cpp)
target_link_libraries(vexolauncher PRIVATE vexo_app vexo_app_assets)
