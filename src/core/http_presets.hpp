#pragma once
// Each group of peers gets its own identity and total time-out, and each kind of answer held in
// memory its own size limit (counted after content decoding). Every call builds a new client.
#include <cstdint>

#include "net/http_client.hpp"

namespace vexo::core {

// The limits of answers held in memory, by kind.
inline constexpr std::uint64_t kJsonBodyLimit = std::uint64_t{32} << 20;        // API answers, JSON documents
inline constexpr std::uint64_t kUpdateFeedBodyLimit = std::uint64_t{1} << 20;   // the release feed: a few hundred bytes
inline constexpr std::uint64_t kWholeFileBodyLimit = std::uint64_t{512} << 20;  // a client mod held whole; the most a runtime archive may have

net::HttpClient account_http_client();   // account service, changelog, Telegram: 20 s, JSON answers
net::HttpClient modrinth_http_client();  // Modrinth: 25 s, JSON answers (files go to disk as they arrive)
// Everything a launch downloads: 120 s, a file fetched whole. The launch's JSON documents
// (version manifest, version and Fabric profiles, the client's mod manifest) are read with
// `.with_body_limit(kJsonBodyLimit)`.
net::HttpClient download_http_client();
net::HttpClient microsoft_http_client(); // Microsoft sign-in and refresh: 25 s, no user agent, JSON answers, secure redirects only

}  // namespace vexo::core
