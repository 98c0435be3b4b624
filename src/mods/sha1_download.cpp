#include "mods/sha1_download.hpp"

#include "util/atomic_file.hpp"
#include "util/digest.hpp"

namespace vexo::mods {

Status download_with_sha1_check(const net::HttpClient& client, const std::string& url,
                                const std::filesystem::path& target, const std::optional<std::string>& expectedSha1) {
  auto answer = client.get(url);
  if (!answer) return fail("Ошибка загрузки: " + answer.error().text());
  if (answer->status >= 400 && answer->status <= 599) return fail("HTTP ошибка: " + answer->status_error().text());
  auto body = answer->text_body();
  if (!body) return fail("Чтение файла: " + body.error().text());
  if (expectedSha1 && !expectedSha1->empty() && !digest_equals(sha1_hex(*body), *expectedSha1))
    return fail("Не совпала контрольная сумма SHA-1");
  if (auto written = replace_file(target, *body); !written) return fail("Запись файла: " + written.error());
  return {};
}

}  // namespace vexo::mods
