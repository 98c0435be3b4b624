/*
 * Times the floor pass: a SHA-1 of each listed jar with OpenSSL, spread over every hardware
 * thread, then one stat per presence-only path, returning the elapsed milliseconds. Workers claim
 * file indices from a shared atomic counter, each with its own read buffer and digest context. A
 * file that cannot be opened, or a missing path, aborts the process, so a returned time always
 * covers all the work.
 */
#include "install_bench_floor.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

namespace bench {
namespace {

constexpr std::size_t kBuffer = 256 << 10;  // the fastest read size measured here

void hash_file(const std::filesystem::path& path, char* buffer, EVP_MD_CTX* ctx) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::fprintf(stderr, "floor: cannot open %s\n", path.c_str());
    std::abort();
  }
  EVP_DigestInit_ex(ctx, EVP_sha1(), nullptr);
  for (ssize_t n; (n = ::read(fd, buffer, kBuffer)) > 0;) EVP_DigestUpdate(ctx, buffer, static_cast<std::size_t>(n));
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned size = 0;
  EVP_DigestFinal_ex(ctx, out, &size);
  ::close(fd);
}

}  // namespace

double run_floor(const FloorWork& work) {
  auto start = std::chrono::steady_clock::now();
  std::atomic<std::size_t> next{0};
  auto worker = [&] {
    std::unique_ptr<char[]> buffer(new char[kBuffer]);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // fetch_add hands each index to exactly one thread, and a thread stops once the counter passes
    // the list's end.
    for (std::size_t i; (i = next.fetch_add(1)) < work.hashed.size();) hash_file(work.hashed[i], buffer.get(), ctx.get());
  };
  {
    std::vector<std::jthread> threads;
    unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned t = 1; t < cores; ++t) threads.emplace_back(worker);
    // The calling thread works too, so there are as many workers as cores; the jthreads join at
    // the end of this block, before the presence tests.
    worker();
  }
  struct stat st;
  for (const auto& p : work.present)
    if (::stat(p.c_str(), &st) != 0) {
      std::fprintf(stderr, "floor: %s is missing\n", p.c_str());
      std::abort();
    }
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace bench
