#pragma once
// Each group of peers gets its own identity and total time-out. Every call builds a new client.
#include "net/http_client.hpp"

namespace vexo::core {

net::HttpClient account_http_client();   // account service, changelog, Telegram: 20 s
net::HttpClient modrinth_http_client();  // Modrinth: 25 s
net::HttpClient download_http_client();  // everything a launch downloads: 120 s
net::HttpClient microsoft_http_client(); // Microsoft sign-in and refresh: 25 s, no user agent

}  // namespace vexo::core
