// The package is verified where it lies, through a read-only mapping of the file written, so it is
// never held in memory and the bytes checked are the bytes installed.
#include "app/update/package_check.hpp"

#include "platform/mapped_file.hpp"

namespace vexo::update {

Status verify_package(const FileReplacement& package, const MinisignVerifier& verifier) {
  auto mapped = platform::MappedFile::of(package.descriptor());
  if (!mapped) return fail("install update: " + mapped.error());
  if (mapped->bytes().size() != package.size()) return fail("install update: the package file changed while it was read");
  return verifier.verify(mapped->bytes());
}

}  // namespace vexo::update
