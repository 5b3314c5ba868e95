// The libcurl transport: one easy handle per request driven by its own multi handle, so that a stop
// request wakes the transfer at once instead of at curl's next progress tick. Only the network
// helper links it.
#include "http/CurlTransport.h"

#include <curl/curl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>

#include "platform/HttpWire.h"
#include "platform/RegularFile.h"

namespace murmelvane::http {

using namespace platform;

namespace {

std::string_view trim(std::string_view text) {
  const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

void initializeCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyHandle {
  CURL* handle = curl_easy_init();
  ~EasyHandle() {
    if (handle != nullptr) curl_easy_cleanup(handle);
  }
};

struct MultiHandle {
  CURLM* handle = curl_multi_init();
  ~MultiHandle() {
    if (handle != nullptr) curl_multi_cleanup(handle);
  }
};

struct HeaderList {
  curl_slist* list = nullptr;
  ~HeaderList() { curl_slist_free_all(list); }
  void append(const std::string& line) {
    curl_slist* next = curl_slist_append(list, line.c_str());
    if (next == nullptr) throw HttpError(HttpError::Kind::other, "Out of memory while building the request.");
    list = next;
  }
};

struct FileDescriptor {
  int fd = -1;
  ~FileDescriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// Everything the callbacks touch, owned by `send` for the duration of one transfer.
struct Transfer {
  const HttpRequest* request = nullptr;
  std::stop_token stop;

  // Upload
  FileDescriptor uploadFile;
  std::uint64_t uploadOffset = 0;  // start of the body in the file
  std::uint64_t uploadSize = 0;
  std::uint64_t uploadPosition = 0;  // bytes handed to curl so far
  std::uint64_t lastReportedUpload = 0;
  std::shared_ptr<const Error> readError;

  // Download
  HttpResponse response;
  int status = 0;                 // of the response whose headers arrived last
  std::uint64_t resumedFrom = 0;  // bytes already in the response file when a 206 answer continues it
  std::uint64_t lastReportedDownload = 0;
  FileDescriptor responseFile;
  std::shared_ptr<const Error> writeError;
  std::size_t headerBytes = 0;  // of the response whose headers arrived last, as the wire holds them
  bool tooLarge = false;        // the answer passed what HttpResponse may hold

  std::exception_ptr callbackException;
};

size_t readBody(char* buffer, size_t size, size_t count, void* userData) {
  auto& transfer = *static_cast<Transfer*>(userData);
  const std::uint64_t remaining = transfer.uploadSize - transfer.uploadPosition;
  const size_t wanted = static_cast<size_t>(std::min<std::uint64_t>(remaining, size * count));
  if (wanted == 0) return 0;
  if (transfer.uploadFile.fd < 0) {
    std::memcpy(buffer, transfer.request->body.data() + transfer.uploadPosition, wanted);
    transfer.uploadPosition += wanted;
    return wanted;
  }
  size_t done = 0;
  while (done < wanted) {
    const ssize_t got = ::pread(transfer.uploadFile.fd, buffer + done, wanted - done,
                                static_cast<off_t>(transfer.uploadOffset + transfer.uploadPosition + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      transfer.readError = std::make_shared<Error>(
          Error::fromErrno(errno, "Could not read " + transfer.request->bodyFile->path.string()));
      return CURL_READFUNC_ABORT;
    }
    if (got == 0) {
      // The file shrank under us: sending fewer bytes than announced would corrupt the upload.
      transfer.readError = std::make_shared<HttpBodyFileError>(
          HttpBodyFileError::endedEarly,
          "The upload file " + transfer.request->bodyFile->path.string() + " ended early.");
      return CURL_READFUNC_ABORT;
    }
    done += static_cast<size_t>(got);
  }
  transfer.uploadPosition += done;
  return done;
}

// curl rewinds the body when it must send it again (for example after an early answer on a
// reused connection); without this it fails the request instead.
int seekBody(void* userData, curl_off_t offset, int origin) {
  auto& transfer = *static_cast<Transfer*>(userData);
  if (origin != SEEK_SET || offset < 0 || static_cast<std::uint64_t>(offset) > transfer.uploadSize) {
    return CURL_SEEKFUNC_CANTSEEK;
  }
  transfer.uploadPosition = static_cast<std::uint64_t>(offset);
  return CURL_SEEKFUNC_OK;
}

// The first byte of "bytes FIRST-LAST/TOTAL".
std::optional<std::uint64_t> contentRangeStart(const HttpResponse& response) {
  const auto value = response.header("Content-Range");
  if (!value) return std::nullopt;
  std::string_view text = *value;
  if (!text.starts_with("bytes ")) return std::nullopt;
  text.remove_prefix(6);
  const auto dash = text.find('-');
  if (dash == std::string_view::npos || dash == 0 || !HttpWire::isDigits(text.substr(0, dash)) || dash > 19)
    return std::nullopt;
  return std::stoull(std::string(text.substr(0, dash)));
}

// The answer could not be written where it was asked for: the user reads why (a link or a file that
// is not a regular file in its place, a full disk), at which path.
HttpError saveFailure(std::shared_ptr<const Error> cause) {
  std::string text = "Could not save the response.";
  if (cause) text += " " + cause->description();
  return HttpError(HttpError::Kind::other, text, std::move(cause));
}

bool isSuccess(int status) {
  return status >= 200 && status < 300;
}

// Opened on the first byte, so that a failed connection leaves an existing file alone. The file is
// in the data folder: a link planted in its place must not make the download overwrite a file
// elsewhere, and a FIFO must not hold it, so only a regular file is written, never through a link.
bool openResponseFile(Transfer& transfer) {
  if (transfer.responseFile.fd >= 0) return true;
  const auto& request = *transfer.request;
  const bool resumes = transfer.resumedFrom > 0;
  try {
    transfer.responseFile.fd =
        RegularFile::openForWriting(
            *request.responseFile,
            resumes ? RegularFile::Write::appendOrCreate : RegularFile::Write::truncateOrCreate, 0600)
            .release();
  } catch (const RegularFileError& error) {
    transfer.writeError = std::make_shared<RegularFileError>(error);
    return false;
  }
  if (resumes) {
    const auto offset = static_cast<off_t>(*request.resumeOffset);
    if (::ftruncate(transfer.responseFile.fd, offset) != 0 ||
        ::lseek(transfer.responseFile.fd, offset, SEEK_SET) < 0) {
      transfer.writeError = std::make_shared<Error>(
          Error::fromErrno(errno, "Could not write " + request.responseFile->string()));
      return false;
    }
  }
  return true;
}

size_t writeBody(char* data, size_t size, size_t count, void* userData) {
  auto& transfer = *static_cast<Transfer*>(userData);
  const size_t length = size * count;
  auto& body = transfer.response.body;
  if (!isSuccess(transfer.status)) {
    // Of an error only its first bytes are kept: a huge error answer must not cost its size in
    // memory, here and in the caller.
    body.append(data, std::min(length, HttpResponse::errorBodyLimit -
                                           std::min(body.size(), HttpResponse::errorBodyLimit)));
    return length;
  }
  if (!transfer.request->responseFile) {
    if (length > HttpResponse::bodyLimit - body.size()) {
      transfer.tooLarge = true;
      return 0;
    }
    body.append(data, length);
    return length;
  }
  if (!openResponseFile(transfer)) return 0;
  size_t done = 0;
  while (done < length) {
    const ssize_t written = ::write(transfer.responseFile.fd, data + done, length - done);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) {
      transfer.writeError = std::make_shared<Error>(
          Error::fromErrno(errno, "Could not write " + transfer.request->responseFile->string()));
      return 0;
    }
    done += static_cast<size_t>(written);
  }
  return length;
}

size_t receiveHeader(char* data, size_t size, size_t count, void* userData) {
  auto& transfer = *static_cast<Transfer*>(userData);
  const size_t length = size * count;
  const std::string_view line(data, length);
  auto& headers = transfer.response.headers;
  if (line.starts_with("HTTP/")) {
    // A new status line: an interim (100 Continue) or proxy response came before. Keep only the
    // final response's headers.
    headers.clear();
    transfer.headerBytes = 0;
    const auto space = line.find(' ');
    transfer.status = 0;
    if (space != std::string_view::npos && line.size() >= space + 4 && HttpWire::isDigits(line.substr(space + 1, 3))) {
      transfer.status = std::stoi(std::string(line.substr(space + 1, 3)));
    }
    return length;
  }
  // Each header costs the wire its two lengths besides its bytes.
  transfer.headerBytes += length + 16;
  if (transfer.headerBytes > HttpResponse::headersLimit) {
    transfer.tooLarge = true;
    return 0;
  }
  if ((line.starts_with(" ") || line.starts_with("\t")) && !headers.empty()) {
    const auto continuation = trim(line);
    if (!continuation.empty()) {
      headers.back().second += ' ';
      headers.back().second += continuation;
    }
    return length;
  }
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) {
    // The blank line that ends the block: whether this answer continues the response file is known now,
    // before any byte of the body is counted.
    const auto& request = *transfer.request;
    transfer.resumedFrom = request.responseFile && request.resumeOffset && transfer.status == 206 &&
                                   contentRangeStart(transfer.response) == request.resumeOffset
                               ? *request.resumeOffset
                               : 0;
    return length;
  }
  headers.emplace_back(std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1))));
  return length;
}

int reportProgress(void* userData, curl_off_t downloadTotal, curl_off_t downloaded, curl_off_t,
                   curl_off_t uploaded) {
  auto& transfer = *static_cast<Transfer*>(userData);
  if (transfer.stop.stop_requested()) return 1;
  const auto received = static_cast<std::uint64_t>(std::max<curl_off_t>(downloaded, 0));
  if (transfer.request->onDownloadProgress && received != transfer.lastReportedDownload) {
    transfer.lastReportedDownload = received;
    try {
      const auto total = static_cast<std::uint64_t>(std::max<curl_off_t>(downloadTotal, 0));
      transfer.request->onDownloadProgress(transfer.resumedFrom + received,
                                           total > 0 ? transfer.resumedFrom + total : 0);
    } catch (...) {
      transfer.callbackException = std::current_exception();
      return 1;
    }
  }
  const auto sent = static_cast<std::uint64_t>(std::max<curl_off_t>(uploaded, 0));
  if (transfer.request->onUploadProgress && sent != transfer.lastReportedUpload) {
    transfer.lastReportedUpload = sent;
    try {
      transfer.request->onUploadProgress(sent, transfer.uploadSize);
    } catch (...) {
      transfer.callbackException = std::current_exception();
      return 1;
    }
  }
  return 0;
}

HttpError errorFor(CURLcode code, const Transfer& transfer, const char* detail) {
  using Kind = HttpError::Kind;
  const auto curlError = std::make_shared<CurlError>(static_cast<int>(code),
                                                     detail[0] != '\0' ? detail : curl_easy_strerror(code));
  const std::string host = HttpWire::hostOf(transfer.request->url);
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return HttpError(Kind::timedOut, HttpError::describe(Kind::timedOut, host), curlError);
    case CURLE_COULDNT_CONNECT:
      return HttpError(Kind::cannotConnect, HttpError::describe(Kind::cannotConnect, host), curlError);
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return HttpError(Kind::nameResolution, HttpError::describe(Kind::nameResolution, host), curlError);
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
      return HttpError(Kind::tls, HttpError::describe(Kind::tls, host), curlError);
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
      return HttpError(Kind::invalidURL, HttpError::defaultDescription(Kind::invalidURL), curlError);
    case CURLE_ABORTED_BY_CALLBACK:
    case CURLE_READ_ERROR:
      if (transfer.readError) {
        return HttpError(Kind::other, "Could not read the request body.", transfer.readError);
      }
      if (transfer.stop.stop_requested()) {
        return HttpError(Kind::cancelled, HttpError::defaultDescription(Kind::cancelled));
      }
      break;
    case CURLE_WRITE_ERROR:
      if (transfer.tooLarge) {
        return HttpError(Kind::other, "The answer from " + host + " is larger than any this program reads.",
                         curlError);
      }
      if (transfer.writeError) return saveFailure(transfer.writeError);
      break;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
      return HttpError(Kind::other, HttpError::networkConnectionLostCode,
                       "The network connection to " + host + " was lost.", curlError);
    default:
      break;
  }
  return HttpError(Kind::other, HttpError::defaultDescription(Kind::other), curlError);
}

bool hasLineBreak(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

}  // namespace

HttpResponse sendOverCurl(const HttpRequest& request, std::stop_token stop) {
  using Kind = HttpError::Kind;
  if (stop.stop_requested()) throw HttpError(Kind::cancelled, HttpError::defaultDescription(Kind::cancelled));
  initializeCurlOnce();

  Transfer transfer;
  transfer.request = &request;
  transfer.stop = stop;

  if (request.bodyFile) {
    // Uploads send session files: a link or a FIFO planted in their place must not make us send
    // another file or wait forever.
    try {
      transfer.uploadFile.fd =
          RegularFile::open(request.bodyFile->path, RegularFile::Links::refuse, RegularFile::audioLimit)
              .release();
    } catch (const RegularFileError& error) {
      throw HttpError(Kind::other, "Could not read the request body.",
                      std::make_shared<RegularFileError>(error));
    }
    transfer.uploadOffset = request.bodyFile->offset;
    transfer.uploadSize = request.bodyFile->length;
  } else {
    transfer.uploadSize = request.body.size();
  }

  const bool validMethod =
      !request.method.empty() && std::all_of(request.method.begin(), request.method.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
      });
  if (!validMethod) throw HttpError(Kind::other, "The request has an invalid method.");

  HeaderList headerList;
  bool hasContentType = false;
  for (const auto& [name, value] : request.headers) {
    if (name.empty() || hasLineBreak(name) || hasLineBreak(value) || name.find(':') != std::string::npos) {
      throw HttpError(Kind::other, "The request has an invalid header.");
    }
    hasContentType = hasContentType || HttpWire::equalsIgnoringCase(name, "Content-Type");
    // curl drops "Name:" with an empty value; "Name;" sends it empty.
    headerList.append(value.empty() ? name + ";" : name + ": " + value);
  }
  // curl would label every POST body as a form; send no type the caller did not give.
  if (!hasContentType) headerList.append("Content-Type:");

  EasyHandle easy;
  MultiHandle multi;
  if (easy.handle == nullptr || multi.handle == nullptr) {
    throw HttpError(Kind::other, "Could not start the request.");
  }
  CURL* curl = easy.handle;
  char errorBuffer[CURL_ERROR_SIZE] = {};

  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);

  const auto idleSeconds = std::max<long>(1, static_cast<long>((request.idleTimeout.count() + 999) / 1000));
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, idleSeconds);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                   std::max<long>(1, static_cast<long>(request.idleTimeout.count())));
  if (request.deadline) {
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS,
                     std::max<long>(1, static_cast<long>(request.deadline->count())));
  }

  const bool hasBody = request.bodyFile.has_value() || !request.body.empty();
  const auto size = static_cast<curl_off_t>(transfer.uploadSize);
  if (request.method == "GET" && !hasBody) {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  } else if (request.method == "HEAD") {
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  } else if (request.method == "PUT") {
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, size);
  } else if (request.method == "POST" || hasBody) {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, size);
    if (request.method != "POST") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  } else {
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  curl_easy_setopt(curl, CURLOPT_READFUNCTION, readBody);
  curl_easy_setopt(curl, CURLOPT_READDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_SEEKFUNCTION, seekBody);
  curl_easy_setopt(curl, CURLOPT_SEEKDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headerList.list);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, receiveHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, reportProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);

  if (curl_multi_add_handle(multi.handle, curl) != CURLM_OK) {
    throw HttpError(Kind::other, "Could not start the request.");
  }
  CURLcode result = CURLE_OK;
  bool cancelled = false;
  {
    // Wakes the poll below the moment a stop is requested; destroyed before the handles.
    std::stop_callback wake(stop, [&multi] { curl_multi_wakeup(multi.handle); });
    int running = 1;
    while (true) {
      if (curl_multi_perform(multi.handle, &running) != CURLM_OK) {
        result = CURLE_FAILED_INIT;
        break;
      }
      if (running == 0) {
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi.handle, &queued)) {
          if (message->msg == CURLMSG_DONE) result = message->data.result;
        }
        break;
      }
      if (stop.stop_requested()) {
        cancelled = true;
        break;
      }
      if (curl_multi_poll(multi.handle, nullptr, 0, 1000, nullptr) != CURLM_OK) {
        result = CURLE_FAILED_INIT;
        break;
      }
    }
  }
  curl_multi_remove_handle(multi.handle, curl);

  if (transfer.callbackException) std::rethrow_exception(transfer.callbackException);
  if (cancelled) throw HttpError(Kind::cancelled, HttpError::defaultDescription(Kind::cancelled));
  if (result != CURLE_OK) throw errorFor(result, transfer, errorBuffer);

  // An empty successful body still leaves a file that reflects this response.
  if (request.responseFile && isSuccess(transfer.status) && !openResponseFile(transfer)) {
    throw saveFailure(transfer.writeError);
  }
  if (transfer.responseFile.fd >= 0 && ::fsync(transfer.responseFile.fd) != 0 && errno != EINVAL) {
    throw saveFailure(
        std::make_shared<Error>(Error::fromErrno(errno, "Could not write " + request.responseFile->string())));
  }

  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  transfer.response.status = static_cast<int>(status);
  return std::move(transfer.response);
}

}  // namespace murmelvane::http
