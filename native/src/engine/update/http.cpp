/*
 * Fetches update data over one reusable libcurl handle. Both request functions go through prepare,
 * install their own write callback and run the transfer, so an Agent serves one request at a time.
 * fetch_small collects a bounded body in memory; download streams into a ".part" file while
 * hashing, and renames it only once size and digest match the manifest entry. Callbacks cannot
 * return an error text through libcurl, so they leave the reason in the SmallBody or Download
 * object and stop the transfer by returning 0.
 */
#include "engine/update/http.hpp"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "engine/update/crypto.hpp"
#include "engine/update/files.hpp"

namespace duskmoor::engine::update {

namespace {

CURL* curl(const Agent& agent) { return static_cast<CURL*>(agent.handle()); }

// Owns the header list of one request. libcurl keeps the pointer rather than a copy, so this
// object has to live until curl_easy_perform returns. Freeing a null list does nothing.
struct HeaderList {
  curl_slist* list = nullptr;
  ~HeaderList() { curl_slist_free_all(list); }
};

// A non-zero return makes libcurl abort, which the caller then reports as a transport failure.
// libcurl also calls this while no data arrives, so a stalled request can be cancelled too.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* agent = static_cast<const Agent*>(user);
  return agent->cancelled() ? 1 : 0;
}

// Sets the URL, the token header and the per-request callbacks; the error
// buffer must outlive the transfer.
void prepare(Agent& agent, const std::string& url, const std::string& token, HeaderList& headers, char* errors) {
  CURL* h = curl(agent);
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  if (!token.empty()) {
    const std::string header = "Authorization: Bearer " + token;
    headers.list = curl_slist_append(nullptr, header.c_str());
  }
  // Set even when the list is null: the handle is reused, and would otherwise keep pointing at the
  // previous request's freed list with its token.
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.list);
  errors[0] = '\0';
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errors);
}

// libcurl does not fill the buffer for every failure; prepare empties it, so an empty one means
// falling back to the general text for the code.
std::string transport_error(const std::string& url, CURLcode code, const char* errors) {
  return url + ": " + (errors[0] != '\0' ? std::string(errors) : std::string(curl_easy_strerror(code)));
}

// Stays 0 when no response arrived, which success() refuses.
long response_code(const Agent& agent) {
  long code = 0;
  curl_easy_getinfo(curl(agent), CURLINFO_RESPONSE_CODE, &code);
  return code;
}

bool success(long code) { return code >= 200 && code <= 299; }

struct SmallBody {
  std::string data;
  bool too_big = false;
};

// Returning less than n makes libcurl stop with CURLE_WRITE_ERROR; too_big tells fetch_small that
// the limit was the cause. With 4,194,300 bytes held and a piece of 10, room is 5, the body grows
// to 4,194,305 and the flag is set.
size_t on_small(char* ptr, size_t size, size_t count, void* user) {
  auto* body = static_cast<SmallBody*>(user);
  const size_t n = size * count;
  // One byte more than the limit is enough to know the body is too long.
  const size_t room = MAX_SMALL_BODY + 1 - body->data.size();
  body->data.append(ptr, n < room ? n : room);
  if (body->data.size() > MAX_SMALL_BODY) {
    body->too_big = true;
    return 0;
  }
  return n;
}

// State shared between download and on_piece for one file. fd stays -1 until a success response
// delivers its first piece, so download can tell an unopened file from an open one. bytes and
// digest cover what was received, in order.
struct Download {
  Agent* agent = nullptr;
  std::filesystem::path destination;
  std::filesystem::path part;
  const Entry* entry = nullptr;
  const std::function<void(std::uint64_t)>* progress = nullptr;
  int fd = -1;
  std::uint64_t bytes = 0;
  Sha256 digest;
  std::string error;  // set when the callback stopped the transfer
  bool bad_status = false;
};

// Folders, then the ".part" file (mode 0666 before the mask).
bool open_part(Download& d) {
  std::error_code ec;
  std::filesystem::create_directories(d.destination.parent_path(), ec);
  if (ec) {
    d.error = ec.message();
    return false;
  }
  d.fd = ::open(d.part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (d.fd < 0) {
    d.error = system_error_text(errno);
    return false;
  }
  return true;
}

size_t on_piece(char* ptr, size_t size, size_t count, void* user) {
  auto* d = static_cast<Download*>(user);
  const size_t n = size * count;
  // The first piece decides whether a file is created at all; the headers have arrived by then, so
  // the response code is known.
  if (d->fd < 0) {
    // Nothing of a redirect or other non-success answer reaches the disk.
    if (!success(response_code(*d->agent))) {
      d->bad_status = true;
      return 0;
    }
    if (!open_part(*d)) return 0;
  }
  d->bytes += n;
  // Checked before writing, so the file on disk cannot outgrow the declared size: with 100
  // declared and 90 received, a piece of 20 stops the transfer and none of it is written.
  if (d->bytes > d->entry->size) {
    d->error = d->entry->path + ": maior que o declarado";
    return 0;
  }
  d->digest.update(ptr, n);
  // write may take only part of the piece, so the loop goes on from where it stopped.
  for (size_t written = 0; written < n;) {
    const ssize_t w = ::write(d->fd, ptr + written, n - written);
    if (w < 0) {
      if (errno == EINTR) continue;
      d->error = system_error_text(errno);
      return 0;
    }
    written += static_cast<size_t>(w);
  }
  (*d->progress)(d->bytes);
  return n;
}

}  // namespace

Agent::Agent(const std::atomic<bool>* cancel) : handle_(curl_easy_init()), cancel_(cancel) {
  CURL* h = static_cast<CURL*>(handle_);
  // The object still exists without a handle; fetch_small and download test for that before doing
  // anything.
  if (!h) return;
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 10L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT, 900L);
  // A redirect is not followed, so the token goes only to the URL the caller gave; the 3xx code
  // then ends as an error.
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
  // Keeps libcurl from using signals for timeouts, which does not suit a worker thread.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 65536L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // Without this libcurl would not call on_progress and cancellation would have no effect.
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
  // libcurl holds this address for the life of the handle, which works because an Agent cannot be
  // copied or moved.
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, this);
}

Agent::~Agent() {
  if (handle_) curl_easy_cleanup(static_cast<CURL*>(handle_));
}

Result<std::string> fetch_small(Agent& agent, const std::string& url, const std::string& token) {
  if (!agent.handle()) return fail(url + ": cliente HTTP indisponível");
  HeaderList headers;
  char errors[CURL_ERROR_SIZE];
  prepare(agent, url, token, headers, errors);
  SmallBody body;
  curl_easy_setopt(curl(agent), CURLOPT_WRITEFUNCTION, on_small);
  curl_easy_setopt(curl(agent), CURLOPT_WRITEDATA, &body);
  const CURLcode rc = curl_easy_perform(curl(agent));
  const long code = response_code(agent);
  // A stop caused by the size limit is let through here so that a bad status is reported before
  // the size. 4xx and 5xx codes already end on this line through CURLOPT_FAILONERROR; the next
  // test catches redirects.
  if (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && body.too_big)) return fail(transport_error(url, rc, errors));
  if (!success(code)) return fail(url + ": HTTP " + status_text(code));
  if (body.too_big) return fail("manifesto grande demais");
  return std::move(body.data);
}

Status download(Agent& agent, const std::string& url, const std::filesystem::path& destination, const Entry& entry,
                const std::string& token, const std::function<void(std::uint64_t)>& progress) {
  if (!agent.handle()) return fail(url + ": cliente HTTP indisponível");
  HeaderList headers;
  char errors[CURL_ERROR_SIZE];
  prepare(agent, url, token, headers, errors);
  Download d;
  d.agent = &agent;
  d.destination = destination;
  d.part = destination;
  // Appended to the full name, so "a.bin" and "a.txt" get different part files.
  d.part += ".part";
  d.entry = &entry;
  d.progress = &progress;
  curl_easy_setopt(curl(agent), CURLOPT_WRITEFUNCTION, on_piece);
  curl_easy_setopt(curl(agent), CURLOPT_WRITEDATA, &d);
  const CURLcode rc = curl_easy_perform(curl(agent));
  const long code = response_code(agent);

  Status result;
  // The callback's own reason goes first, since libcurl would only report a failed write. A bad
  // status skips the transport branch for the same reason and is reported as an HTTP code.
  if (!d.error.empty()) {
    result = fail(d.error);
  } else if (rc != CURLE_OK && !d.bad_status) {
    result = fail(transport_error(url, rc, errors));
  } else if (!success(code)) {
    result = fail(url + ": HTTP " + status_text(code));
  } else if (d.fd < 0 && !open_part(d)) {  // an empty body still makes a file
    result = fail(d.error);
  } else if (d.bytes != entry.size || hex(d.digest.finish()) != entry.sha256) {
    // finish is called at most once, and only when the size is right. An empty body passes here
    // when the entry declares 0 bytes and the digest of empty input.
    result = fail(entry.path + ": conteúdo não confere");
  } else if (::fsync(d.fd) != 0) {
    result = fail(system_error_text(errno));
  } else {
    const int fd = d.fd;
    // Cleared before close, so the cleanup below cannot close the same descriptor twice.
    d.fd = -1;
    if (::close(fd) != 0) {
      result = fail(system_error_text(errno));
    } else if (::rename(d.part.c_str(), destination.c_str()) != 0) {
      result = fail(system_error_text(errno));
    }
  }
  if (d.fd >= 0) ::close(d.fd);
  // On failure the partial file is dropped, so a later call starts from the beginning;
  // `destination` is left as it was.
  if (!result) ::unlink(d.part.c_str());
  return result;
}

std::string status_text(long code) {
  const char* phrase = nullptr;
  switch (code) {
    case 100: phrase = "Continue"; break;
    case 101: phrase = "Switching Protocols"; break;
    case 200: phrase = "OK"; break;
    case 201: phrase = "Created"; break;
    case 202: phrase = "Accepted"; break;
    case 204: phrase = "No Content"; break;
    case 206: phrase = "Partial Content"; break;
    case 300: phrase = "Multiple Choices"; break;
    case 301: phrase = "Moved Permanently"; break;
    case 302: phrase = "Found"; break;
    case 303: phrase = "See Other"; break;
    case 304: phrase = "Not Modified"; break;
    case 307: phrase = "Temporary Redirect"; break;
    case 308: phrase = "Permanent Redirect"; break;
    case 400: phrase = "Bad Request"; break;
    case 401: phrase = "Unauthorized"; break;
    case 403: phrase = "Forbidden"; break;
    case 404: phrase = "Not Found"; break;
    case 500: phrase = "Internal Server Error"; break;
    case 502: phrase = "Bad Gateway"; break;
    case 503: phrase = "Service Unavailable"; break;
    default: break;
  }
  return phrase ? std::to_string(code) + " " + phrase : std::to_string(code);
}

}  // namespace duskmoor::engine::update
