// Sends one request over libcurl in this process, as HttpClient::send promises (the network
// helper's whole job).
#pragma once

#include <stop_token>

#include "platform/HttpClient.h"

namespace murmelvane::http {

// Throws platform::HttpError for transport failures, and rethrows what a progress callback throws.
platform::HttpResponse sendOverCurl(const platform::HttpRequest& request, std::stop_token stop = {});

}  // namespace murmelvane::http
