// A Windows program that touches each library of the Windows build once: curl (Schannel, with
// brotli and zlib decoding) fetches the address it is given, libarchive writes and reads back a
// zip, libcrypto signs with Ed25519, brotli and zlib round-trip a text. It prints what it got
// and exits non-zero on the first failure.
// curl first: it brings winsock2.h, which must come before windows.h.
#include <curl/curl.h>

#include <archive.h>
#include <archive_entry.h>
#include <brotli/decode.h>
#include <brotli/encode.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <cstdio>
#include <expected>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using Check = std::expected<std::string, std::string>;

// This is the curl write callback. It appends each chunk to the std::string given as
// CURLOPT_WRITEDATA and returns size * count to report every byte as taken; any other value would
// make curl abort the transfer.
size_t take(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

Check fetch(const char* url) {
  CURL* curl = curl_easy_init();
  if (!curl) return std::unexpected("curl_easy_init");
  std::string body;
  curl_easy_setopt(curl, CURLOPT_URL, url);
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");  // every decoder built in
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, take);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  const CURLcode rc = curl_easy_perform(curl);
  long status = 0;
  // The status is read before curl_easy_cleanup frees the handle.
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  // A transport error is reported ahead of the HTTP status, which may never have been received.
  if (rc != CURLE_OK) return std::unexpected(std::string("curl: ") + curl_easy_strerror(rc));
  if (status != 200) return std::unexpected("HTTP " + std::to_string(status));
  return body;
}

Check zip_round_trip() {
  // The zip is written into this fixed 64 KiB buffer. archive_write_open_memory records in used
  // how many bytes were written, and one small entry fits easily.
  std::vector<char> buffer(1 << 16);
  size_t used = 0;
  archive* writer = archive_write_new();
  archive_write_set_format_zip(writer);
  if (archive_write_open_memory(writer, buffer.data(), buffer.size(), &used) != ARCHIVE_OK)
    return std::unexpected(archive_error_string(writer));
  // This text is the content stored in readme.txt, not a path inside the archive.
  const std::string text = "bin/javaw.exe";
  archive_entry* entry = archive_entry_new();
  archive_entry_set_pathname(entry, "readme.txt");
  archive_entry_set_filetype(entry, AE_IFREG);
  archive_entry_set_size(entry, static_cast<la_int64_t>(text.size()));
  // The results of the header and data writes are not checked here; the read-back comparison below
  // is what judges them.
  archive_write_header(writer, entry);
  archive_write_data(writer, text.data(), text.size());
  archive_entry_free(entry);
  // Closing finishes the archive and settles used, so reading must come after it.
  archive_write_close(writer);
  archive_write_free(writer);

  archive* reader = archive_read_new();
  archive_read_support_format_zip(reader);
  // Only the used bytes are handed to the reader, not the whole buffer.
  archive_read_open_memory(reader, buffer.data(), used);
  archive_entry* read_entry = nullptr;
  std::string got;
  // If no header can be read, got stays empty and the comparison fails with an empty quote.
  if (archive_read_next_header(reader, &read_entry) == ARCHIVE_OK) {
    got.resize(static_cast<size_t>(archive_entry_size(read_entry)));
    archive_read_data(reader, got.data(), got.size());
  }
  archive_read_free(reader);
  if (got != text) return std::unexpected("zip read back \"" + got + "\"");
  return std::string(archive_version_details());
}

Check ed25519_signs() {
  EVP_PKEY* key = nullptr;
  // If generation fails after the context was created, the function returns without freeing
  // keygen.
  EVP_PKEY_CTX* keygen = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
  if (!keygen || EVP_PKEY_keygen_init(keygen) != 1 || EVP_PKEY_keygen(keygen, &key) != 1)
    return std::unexpected("Ed25519 key generation");
  EVP_PKEY_CTX_free(keygen);
  const std::string message = "release";
  // An Ed25519 signature is 64 bytes. length goes in as the capacity and comes back as the size
  // written.
  unsigned char signature[64];
  size_t length = sizeof(signature);
  EVP_MD_CTX* sign = EVP_MD_CTX_new();
  // Ed25519 takes no separate digest, so the digest argument is null and EVP_DigestSign signs the
  // whole message in one call.
  bool ok = EVP_DigestSignInit(sign, nullptr, nullptr, nullptr, key) == 1 &&
            EVP_DigestSign(sign, signature, &length, reinterpret_cast<const unsigned char*>(message.data()),
                           message.size()) == 1;
  EVP_MD_CTX_free(sign);
  EVP_MD_CTX* verify = EVP_MD_CTX_new();
  // Because of the && chain, verification runs only if signing succeeded.
  ok = ok && EVP_DigestVerifyInit(verify, nullptr, nullptr, nullptr, key) == 1 &&
       EVP_DigestVerify(verify, signature, length, reinterpret_cast<const unsigned char*>(message.data()),
                        message.size()) == 1;
  EVP_MD_CTX_free(verify);
  EVP_PKEY_free(key);
  if (!ok) return std::unexpected("Ed25519 sign and verify");
  return std::string(OpenSSL_version(OPENSSL_VERSION));
}

Check compressors() {
  const std::string text(4000, 'v');
  // The buffer is sized to brotli's worst-case output for this input. packed_size goes in as the
  // capacity and comes back as the compressed length.
  std::vector<uint8_t> packed(BrotliEncoderMaxCompressedSize(text.size()));
  size_t packed_size = packed.size();
  if (!BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                             reinterpret_cast<const uint8_t*>(text.data()), &packed_size, packed.data()))
    return std::unexpected("brotli compress");
  // The output buffer is exactly the original length, and the result must also match the text byte
  // for byte.
  std::string unpacked(text.size(), '\0');
  size_t unpacked_size = unpacked.size();
  if (BrotliDecoderDecompress(packed_size, packed.data(), &unpacked_size,
                              reinterpret_cast<uint8_t*>(unpacked.data())) != BROTLI_DECODER_RESULT_SUCCESS ||
      unpacked != text)
    return std::unexpected("brotli round trip");
  // zsize starts as the worst-case capacity, is overwritten by compress with the actual length,
  // and that length is the input size for uncompress.
  uLongf zsize = compressBound(static_cast<uLong>(text.size()));
  std::vector<Bytef> z(zsize);
  if (compress(z.data(), &zsize, reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size())) != Z_OK)
    return std::unexpected("zlib compress");
  std::string back(text.size(), '\0');
  uLongf back_size = static_cast<uLongf>(back.size());
  if (uncompress(reinterpret_cast<Bytef*>(back.data()), &back_size, z.data(), zsize) != Z_OK || back != text)
    return std::unexpected("zlib round trip");
  // BrotliDecoderVersion packs the major version into the top bits, so shifting right by 24 leaves
  // the major number.
  return "brotli " + std::to_string(BrotliDecoderVersion() >> 24) + ", zlib " + zlibVersion();
}

}  // namespace

int main(int argc, char** argv) {
  // With no address it only starts and stops: that measures what starting a program costs.
  if (argc < 2) return 0;
  // Global curl setup happens on the main thread before the fetch thread starts, and it is paired
  // with curl_global_cleanup at the end.
  curl_global_init(CURL_GLOBAL_DEFAULT);
  std::printf("curl: %s\n", curl_version());
  int failures = 0;
  // report prints each result and counts failures. All four checks run regardless of earlier
  // failures, and the exit code is 1 if any of them failed.
  auto report = [&](const char* what, const Check& check) {
    if (check) std::printf("%s: ok: %s\n", what, check->c_str());
    else {
      std::printf("%s: FAILED: %s\n", what, check.error().c_str());
      ++failures;
    }
  };
  // A std::jthread, as the launcher's downloads use them, with the fetch inside it.
  Check fetched;
  // The temporary jthread is joined immediately. The join makes the thread's write to fetched
  // visible before report reads it.
  std::jthread([&] { fetched = fetch(argv[1]); }).join();
  report("fetch", fetched);
  report("zip", zip_round_trip());
  report("ed25519", ed25519_signs());
  report("compress", compressors());
  curl_global_cleanup();
  return failures == 0 ? 0 : 1;
}
