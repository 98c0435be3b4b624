#include "util/digest.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "util/stack_thread.hpp"

namespace vexo {
namespace {

std::string to_hex(const unsigned char* data, unsigned size) {
  static const char* hex = "0123456789abcdef";
  std::string out(size * 2, '0');
  for (unsigned i = 0; i < size; ++i) {
    out[2 * i] = hex[data[i] >> 4];
    out[2 * i + 1] = hex[data[i] & 15];
  }
  return out;
}

using Context = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

std::string digest_bytes(const EVP_MD* md, std::string_view bytes) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned size = 0;
  EVP_Digest(bytes.data(), bytes.size(), out, &size, md, nullptr);
  return to_hex(out, size);
}

// Read buffers kept for the life of the process and lent to whichever thread hashes a file, so a
// batch that checks many present files touches no fresh memory per file. The pool holds as many
// buffers as were ever lent at once: one per thread hashing a small file and eight (its ring) per
// large one; for an installation, whose batches hash twelve files at once, usually a dozen.
class BufferPool {
 public:
  static constexpr std::size_t kSize = 64 << 10;  // few system calls, and little fresh memory for a dozen of them

  std::unique_ptr<char[]> take() {
    {
      std::lock_guard lock(mutex_);
      if (!free_.empty()) {
        auto buffer = std::move(free_.back());
        free_.pop_back();
        return buffer;
      }
    }
    return std::unique_ptr<char[]>(new char[kSize]);
  }
  void give(std::unique_ptr<char[]> buffer) {
    std::lock_guard lock(mutex_);
    free_.push_back(std::move(buffer));
  }

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<char[]>> free_;
};

BufferPool& buffers() {
  static BufferPool* pool = new BufferPool;  // never destroyed: threads may hash during exit
  return *pool;
}

class LentBuffer {
 public:
  LentBuffer() : buffer_(buffers().take()) {}
  ~LentBuffer() { buffers().give(std::move(buffer_)); }
  LentBuffer(const LentBuffer&) = delete;
  LentBuffer& operator=(const LentBuffer&) = delete;
  char* get() const { return buffer_.get(); }

 private:
  std::unique_ptr<char[]> buffer_;
};

bool read_some(int fd, char* buffer, ssize_t& n) {
  do n = ::read(fd, buffer, BufferPool::kSize);
  while (n < 0 && errno == EINTR);
  return n >= 0;
}

// Reads and hashes in turn on the calling thread.
bool digest_plain(EVP_MD_CTX* ctx, int fd) {
  LentBuffer buffer;
  for (ssize_t n; read_some(fd, buffer.get(), n);) {
    if (n == 0) return true;
    EVP_DigestUpdate(ctx, buffer.get(), static_cast<std::size_t>(n));
  }
  return false;
}

// For a large file a second thread reads ahead while this one hashes, so that copying the bytes
// out of the page cache (a fifth of the time of reading and hashing in turn) overlaps the digest.
// Each side wakes the other only when it is waiting, and the reader, once the ring is full, only
// when half of it is free again, so that a file costs few wake-ups.
bool digest_read_ahead(EVP_MD_CTX* ctx, int fd) {
  constexpr std::size_t kChunks = 8;
  struct Chunk {
    LentBuffer buffer;
    ssize_t size = 0;  // bytes read; 0 at the end of the file, -1 after a read error
  };
  Chunk chunks[kChunks];
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t filled = 0, hashed = 0;
  bool reader_waits = false, hasher_waits = false;
  StackThread reader(256 << 10, [&] {
    for (std::size_t i = 0;; ++i) {
      {
        std::unique_lock lock(mutex);
        if (i - hashed == kChunks) {
          reader_waits = true;
          changed.wait(lock, [&] { return i - hashed <= kChunks / 2; });
          reader_waits = false;
        }
      }
      Chunk& chunk = chunks[i % kChunks];
      ssize_t n = 0;
      if (!read_some(fd, chunk.buffer.get(), n)) n = -1;
      bool wake;
      {
        std::lock_guard lock(mutex);
        chunk.size = n;
        filled = i + 1;
        wake = hasher_waits;
      }
      if (wake) changed.notify_all();
      if (n <= 0) return;
    }
  });
  if (!reader.started()) return digest_plain(ctx, fd);
  for (std::size_t i = 0;; ++i) {
    {
      std::unique_lock lock(mutex);
      if (filled <= i) {
        hasher_waits = true;
        changed.wait(lock, [&] { return filled > i; });
        hasher_waits = false;
      }
    }
    const Chunk& chunk = chunks[i % kChunks];
    if (chunk.size <= 0) return chunk.size == 0;
    EVP_DigestUpdate(ctx, chunk.buffer.get(), static_cast<std::size_t>(chunk.size));
    bool wake;
    {
      std::lock_guard lock(mutex);
      hashed = i + 1;
      wake = reader_waits && filled - hashed <= kChunks / 2;
    }
    if (wake) changed.notify_all();
  }
}

constexpr off_t kReadAheadFrom = 8 << 20;

std::optional<std::string> digest_file(const EVP_MD* md, const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  Context ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  EVP_DigestInit_ex(ctx.get(), md, nullptr);
  struct stat st;
  bool large = ::fstat(fd, &st) == 0 && st.st_size >= kReadAheadFrom;
  bool complete = large ? digest_read_ahead(ctx.get(), fd) : digest_plain(ctx.get(), fd);
  ::close(fd);
  if (!complete) return std::nullopt;
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned size = 0;
  EVP_DigestFinal_ex(ctx.get(), out, &size);
  return to_hex(out, size);
}

}  // namespace

std::string sha1_hex(std::string_view bytes) { return digest_bytes(EVP_sha1(), bytes); }
std::string sha256_hex(std::string_view bytes) { return digest_bytes(EVP_sha256(), bytes); }
std::optional<std::string> file_sha1_hex(const std::filesystem::path& path) { return digest_file(EVP_sha1(), path); }
std::optional<std::string> file_sha256_hex(const std::filesystem::path& path) { return digest_file(EVP_sha256(), path); }

struct Sha1Stream::State {
  State() : ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free) { EVP_DigestInit_ex(ctx.get(), EVP_sha1(), nullptr); }
  Context ctx;
};

Sha1Stream::Sha1Stream() : state_(std::make_unique<State>()) {}
Sha1Stream::~Sha1Stream() = default;

void Sha1Stream::update(std::string_view bytes) { EVP_DigestUpdate(state_->ctx.get(), bytes.data(), bytes.size()); }

std::string Sha1Stream::hex() {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned size = 0;
  EVP_DigestFinal_ex(state_->ctx.get(), out, &size);
  return to_hex(out, size);
}

bool digest_equals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace vexo
