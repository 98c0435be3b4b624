// Windows' per-user data protection (DPAPI): the system holds the key, tied to the user's logon,
// so no key file exists. The protected form is the marker followed by base64 of the blob.
#include "platform/secret_store.hpp"

#include <windows.h>
#include <dpapi.h>

#include <vector>

#include "platform/windows/system_text.hpp"
#include "util/base64.hpp"

namespace vexo::platform {
namespace {

constexpr std::string_view kMarker = "vexo-protected:v1:";

struct LocalBlob {
  DATA_BLOB blob{};
  ~LocalBlob() {
    if (blob.pbData) {
      SecureZeroMemory(blob.pbData, blob.cbData);
      LocalFree(blob.pbData);
    }
  }
};

}  // namespace

Result<std::string> protect_secret(std::string_view plain) {
  DATA_BLOB in{static_cast<DWORD>(plain.size()),
               reinterpret_cast<BYTE*>(const_cast<char*>(plain.data()))};
  LocalBlob out;
  // Never a prompt: the launcher may run without anyone to answer one.
  if (!CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out.blob))
    return fail("protect secret: " + windows_system::last_error_text());
  return std::string(kMarker) + base64_encode({out.blob.pbData, out.blob.cbData});
}

std::optional<std::string> unprotect_secret(std::string_view stored) {
  if (!stored.starts_with(kMarker)) return std::nullopt;
  auto sealed = base64_decode(stored.substr(kMarker.size()));
  if (!sealed || sealed->empty()) return std::nullopt;
  DATA_BLOB in{static_cast<DWORD>(sealed->size()), sealed->data()};
  LocalBlob out;
  if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out.blob))
    return std::nullopt;
  return std::string(reinterpret_cast<const char*>(out.blob.pbData), out.blob.cbData);
}

std::optional<std::filesystem::path> secret_key_file() { return std::nullopt; }

}  // namespace vexo::platform
