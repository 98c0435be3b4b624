#include "net/download_sink.hpp"

namespace vexo::net {

DownloadSink::DownloadSink(std::filesystem::path target, FileWrite how, Expect expect)
    : to_(To::Target), target_(std::move(target)), how_(how), expect_(std::move(expect)) {
  if (expect_.has_digest()) digest_.emplace(expect_.digest_kind);
}

DownloadSink::DownloadSink(FileReplacement file, Expect expect)
    : to_(To::Caller), expect_(std::move(expect)), file_(std::move(file)) {
  if (expect_.has_digest()) digest_.emplace(expect_.digest_kind);
}

DownloadSink::DownloadSink(Expect expect) : to_(To::Memory), expect_(std::move(expect)) {}

void DownloadSink::open() {
  if (to_ != To::Target || file_ || write_error_) return;
  auto opened = FileReplacement::open(target_, how_);
  if (opened) file_.emplace(std::move(*opened));
  else write_error_ = opened.error();
}

Status DownloadSink::take(std::string_view piece) {
  if (digest_) digest_->update(piece);
  received_ += piece.size();
  const auto most = expect_.size ? expect_.size : expect_.limit;
  if (most && received_ > *most) {
    overran_ = true;
    file_.reset();  // the temporary goes at once
    return fail("the body is longer than its size");
  }
  // A target's temporary is made by the first piece: an answer that fails before its body makes none.
  open();
  // After a failed write the rest is still hashed: a wrong digest is the failure to name first.
  if (file_ && !write_error_)
    if (auto written = file_->write(piece); !written) {
      write_error_ = written.error();
      file_.reset();
    }
  return {};
}

Finished DownloadSink::fetch(HttpSession& session, const HttpRequest& request) {
  if (to_ == To::Memory) return finish(session.send(request, nullptr));
  const BodySink sink{.write = [this](std::string_view piece) { return take(piece); }, .progress = progress};
  return finish(session.send(request, &sink));
}

Finished DownloadSink::finish(HttpResult answer) {
  using Kind = DownloadFailure::Kind;
  auto failed = [&](Kind kind, std::string text = {}) -> Finished {
    if (to_ == To::Caller) file_.reset();
    return std::unexpected(DownloadFailure{kind, std::move(text), answer ? answer->status : 0, {}});
  };
  if (!answer) return failed(Kind::Send, answer.error().text());
  url_ = answer->url;
  const long status = answer->status;
  if ((status >= 400 && status <= 599) || (expect_.success_only && !answer->success()))
    return failed(Kind::Status, answer->status_error().text());
  auto overrun = [&] {
    if (expect_.size) return failed(Kind::Size);
    return failed(Kind::TooLarge, HttpError{HttpError::Kind::TooLarge, answer->url,
                                            "the answer is larger than " + size_text(*expect_.limit)}
                                      .text());
  };
  if (overran_) return overrun();
  if (answer->body_error) return failed(Kind::Read, answer->body_error->text());
  if (to_ == To::Memory) {
    body_ = std::move(answer->body);
    received_ = body_.size();
    if (expect_.size && received_ > *expect_.size) return failed(Kind::Size);
    if (expect_.has_digest()) {
      digest_.emplace(expect_.digest_kind);
      digest_->update(body_);
    }
  } else if (!answer->success()) {
    // A final answer outside 2xx that is not an error keeps its body in memory (error answers are
    // never handed to a sink).
    (void)take(answer->body);
    if (overran_) return overrun();
  }
  if (digest_) {
    std::string received = digest_->hex();
    digest_.reset();
    if (!digest_equals(received, *expect_.digest)) {
      auto failure = failed(Kind::Digest);
      failure.error().received = std::move(received);
      return failure;
    }
  }
  if (to_ == To::Memory) return {};
  open();  // an empty body comes without a piece
  if (write_error_) return failed(Kind::Write, *write_error_);
  if (to_ == To::Caller) return {};
  auto committed = file_->commit();
  file_.reset();
  if (!committed) return failed(Kind::Write, committed.error());
  return {};
}

}  // namespace vexo::net
