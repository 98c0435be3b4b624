# The maker's own addresses, set when the launcher is built for them. The defaults are
# placeholders on reserved documentation names and TEST-NET addresses.
set(VEXO_ACCOUNT_SERVICE_BASES
    "https://api.vexorellium.example.com;http://192.0.2.10:5555;http://198.51.100.20:5555"
    CACHE STRING "Account-service base addresses: an HTTPS one, then two fall-backs (a list of three)")
set(VEXO_DOWNLOAD_MIRROR_BASES
    "https://vexorellium.example.com/dl;http://192.0.2.10/dl;http://198.51.100.20/dl"
    CACHE STRING "Download mirror base addresses, each ending in /dl (a list of three, tried in order)")
set(VEXO_MAKER_WEB "https://vexorellium.example.com" CACHE STRING "The maker's web address")
set(VEXO_UPDATE_FEED "https://vexorellium.example.com/dl/latest.json" CACHE STRING "The updater's release feed")

function(vexo_check_address name value)
  if(NOT value MATCHES "^https?://[^\"\\\\ ]+$")
    message(FATAL_ERROR "${name}: \"${value}\" is not an http:// or https:// address")
  endif()
endfunction()

foreach(list_name VEXO_ACCOUNT_SERVICE_BASES VEXO_DOWNLOAD_MIRROR_BASES)
  list(LENGTH ${list_name} count)
  if(NOT count EQUAL 3)
    message(FATAL_ERROR "${list_name} needs three addresses separated by \";\", not ${count}")
  endif()
  foreach(address ${${list_name}})
    vexo_check_address(${list_name} "${address}")
  endforeach()
endforeach()
# HTTPS, or loopback, which counts as secure.
function(vexo_check_secure name address why)
  # The whole host, so that http://127.example.org/ or http://localhost:1@example.org/ does not pass.
  if(NOT address MATCHES "^(https://|http://(127\\.[0-9.]+|localhost|\\[::1\\])(:[0-9]+)?(/|$))")
    message(FATAL_ERROR "${name}: ${why}, so it must be https:// (or loopback)")
  endif()
endfunction()
list(GET VEXO_ACCOUNT_SERVICE_BASES 0 first_account_base)
vexo_check_secure(VEXO_ACCOUNT_SERVICE_BASES "${first_account_base}" "the first address carries passwords and tokens")
foreach(mirror ${VEXO_DOWNLOAD_MIRROR_BASES})
  if(NOT mirror MATCHES "/dl$")
    message(FATAL_ERROR "VEXO_DOWNLOAD_MIRROR_BASES: \"${mirror}\" does not end in /dl")
  endif()
endforeach()
vexo_check_address(VEXO_MAKER_WEB "${VEXO_MAKER_WEB}")
vexo_check_address(VEXO_UPDATE_FEED "${VEXO_UPDATE_FEED}")
vexo_check_secure(VEXO_UPDATE_FEED "${VEXO_UPDATE_FEED}" "the updater reads the release feed only over HTTPS")

# As C++ initialisers for the table of outside addresses.
foreach(list_name VEXO_ACCOUNT_SERVICE_BASES VEXO_DOWNLOAD_MIRROR_BASES)
  list(JOIN ${list_name} "\", \"" joined)
  set(${list_name}_CXX "\"${joined}\"")
endforeach()
configure_file(${CMAKE_SOURCE_DIR}/src/core/maker_endpoints.hpp.in
               ${CMAKE_BINARY_DIR}/generated/core/maker_endpoints.hpp @ONLY)
target_include_directories(vexo_core PRIVATE ${CMAKE_BINARY_DIR}/generated)

# The same settings for the tests that check the table against them ("|" between list items).
string(REPLACE ";" "|" accounts "${VEXO_ACCOUNT_SERVICE_BASES}")
string(REPLACE ";" "|" mirrors "${VEXO_DOWNLOAD_MIRROR_BASES}")
set(VEXO_MAKER_ENDPOINT_TEST_DEFINITIONS VEXO_TEST_ACCOUNT_SERVICE_BASES="${accounts}"
    VEXO_TEST_DOWNLOAD_MIRROR_BASES="${mirrors}" VEXO_TEST_MAKER_WEB="${VEXO_MAKER_WEB}"
    VEXO_TEST_UPDATE_FEED="${VEXO_UPDATE_FEED}")
