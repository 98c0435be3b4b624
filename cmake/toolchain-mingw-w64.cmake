# Windows x64 with Debian's mingw-w64 (posix threads, for std::thread and std::jthread).
# The libraries come from the prefix that tools/install-deps-windows.sh builds; pass it as
# -DVEXO_WINDOWS_DEPS=<prefix>, or leave it out and the script is asked for it (and builds it).
# Programs run under wine, so ctest can run the test programs here.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(VEXO_MINGW_HOST x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VEXO_MINGW_HOST}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VEXO_MINGW_HOST}-g++-posix)
set(CMAKE_RC_COMPILER ${VEXO_MINGW_HOST}-windres)
set(CMAKE_AR ${VEXO_MINGW_HOST}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${VEXO_MINGW_HOST}-gcc-ranlib-posix CACHE FILEPATH "")

# try_compile projects see the same prefix and wine set-up.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VEXO_WINDOWS_DEPS VEXO_WINE_ROOT)

if(NOT VEXO_WINDOWS_DEPS AND DEFINED ENV{VEXO_WINDOWS_DEPS})
  set(VEXO_WINDOWS_DEPS "$ENV{VEXO_WINDOWS_DEPS}")
endif()
if(NOT VEXO_WINDOWS_DEPS)
  execute_process(COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/../tools/install-deps-windows.sh --prefix
                  OUTPUT_VARIABLE VEXO_WINDOWS_DEPS OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE deps_rc)
  if(NOT deps_rc EQUAL 0 OR NOT VEXO_WINDOWS_DEPS)
    message(FATAL_ERROR "tools/install-deps-windows.sh did not give the Windows libraries")
  endif()
endif()
set(VEXO_WINDOWS_DEPS "${VEXO_WINDOWS_DEPS}" CACHE PATH "Prefix of the Windows x64 libraries")
set(ENV{VEXO_WINDOWS_DEPS} "${VEXO_WINDOWS_DEPS}")

set(CMAKE_FIND_ROOT_PATH ${VEXO_WINDOWS_DEPS} /usr/${VEXO_MINGW_HOST})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Static archives first: the test programs must run under wine without DLLs beside them.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a .dll.a .lib)

# Only the prefix's .pc files; the host's would hand Linux flags to the cross compiler.
set(ENV{PKG_CONFIG_LIBDIR} "${VEXO_WINDOWS_DEPS}/lib/pkgconfig:${VEXO_WINDOWS_DEPS}/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
set(PKG_CONFIG_ARGN --static)
set(OPENSSL_ROOT_DIR ${VEXO_WINDOWS_DEPS})
set(OPENSSL_USE_STATIC_LIBS TRUE)

# The C and C++ runtimes and winpthread linked in, so a program is one .exe.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Private, headless wine prefixes, one per test program (tools/wine-run.sh): no display is
# needed for console programs.
if(NOT VEXO_WINE_ROOT)
  set(VEXO_WINE_ROOT "${CMAKE_BINARY_DIR}/wine")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR env VEXO_WINE_ROOT=${VEXO_WINE_ROOT} bash
    ${CMAKE_CURRENT_LIST_DIR}/../tools/wine-run.sh)
