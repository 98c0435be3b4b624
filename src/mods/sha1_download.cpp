#include "mods/sha1_download.hpp"

#include "util/digest.hpp"

namespace vexo::mods {

Status download_with_sha1_check(net::HttpSession& session, const std::string& url,
                                const std::filesystem::path& target, const std::optional<std::string>& expectedSha1,
                                net::DeferredFlush& flush) {
  const bool check = expectedSha1 && !expectedSha1->empty();
  net::FileSink file(target, {.sync = false}, check);
  const net::BodySink sink = file.body();
  auto answer = session.send(net::HttpRequest{.url = url}, &sink);
  if (!answer) return fail("Ошибка загрузки: " + answer.error().text());
  if (answer->status >= 400 && answer->status <= 599) return fail("HTTP ошибка: " + answer->status_error().text());
  if (answer->body_error) return fail("Чтение файла: " + answer->body_error->text());
  // A final answer outside 2xx that is not an error (a redirect with nowhere to go) keeps its body.
  if (!answer->success()) (void)file.take(answer->body);
  if (check && !digest_equals(file.sha1_hex(), *expectedSha1)) return fail("Не совпала контрольная сумма SHA-1");
  if (auto committed = file.commit(); !committed) return fail("Запись файла: " + committed.error());
  flush.add(target);
  return {};
}

}  // namespace vexo::mods
