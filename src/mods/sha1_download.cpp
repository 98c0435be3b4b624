/*
 * Downloads one file through net::DownloadSink and turns each typed failure into a user-facing
 * text. The first public overload flushes the file and its folder before it answers. The second
 * leaves the flushing to the caller's DeferredFlush. Both share one helper, which differs only in
 * the write options it is given.
 */
#include "mods/sha1_download.hpp"

#include "net/download_sink.hpp"

namespace vexo::mods {
namespace {

Status download(net::HttpSession& session, const std::string& url, const std::filesystem::path& target,
                const std::optional<std::string>& expectedSha1, std::optional<std::uint64_t> size, FileWrite how) {
  net::DownloadSink sink(target, how, net::Expect{.digest = expectedSha1, .size = size});
  auto done = sink.fetch(session, net::HttpRequest{.url = url});
  if (done) return {};
  using Kind = net::DownloadFailure::Kind;
  // Every kind gets its own text. Size is only reported when a size was expected, so dereferencing
  // `size` there has a value to read.
  switch (const auto& f = done.error(); f.kind) {
    case Kind::Send:
      return fail("Ошибка загрузки: " + f.text);
    case Kind::Status:
      return fail("HTTP ошибка: " + f.text);
    case Kind::Read:
    case Kind::TooLarge:
      return fail("Чтение файла: " + f.text);
    case Kind::Size:
      return fail("Файл больше ожидаемого размера (" + std::to_string(*size) + " байт)");
    case Kind::Digest:
      return fail("Не совпала контрольная сумма SHA-1");
    case Kind::Write:
      return fail("Запись файла: " + f.text);
  }
  // Reached only if `kind` holds a value outside the listed enumerators; the client's text is then
  // used as it is.
  return fail(done.error().text);
}

}  // namespace

Status download_with_sha1_check(net::HttpSession& session, const std::string& url,
                                const std::filesystem::path& target, const std::optional<std::string>& expectedSha1,
                                std::optional<std::uint64_t> size) {
  return download(session, url, target, expectedSha1, size, {.sync = true, .sync_folder = true});
}

Status download_with_sha1_check(net::HttpSession& session, const std::string& url,
                                const std::filesystem::path& target, const std::optional<std::string>& expectedSha1,
                                DeferredFlush& flush, std::optional<std::uint64_t> size) {
  // The write options come from `flush`. The target is registered only after a successful
  // download, so a failed one leaves nothing for `flush.run()` to check.
  if (auto done = download(session, url, target, expectedSha1, size, flush.how({})); !done) return done;
  flush.add(target);
  return {};
}

}  // namespace vexo::mods
