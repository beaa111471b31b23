// The library-bound half of the HTTP service: libcurl and the worker thread.
#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <system_error>

#include "engine/net.hpp"

namespace duskmoor::engine::net {

namespace {

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CURL* easy(const HttpAgent& agent) { return static_cast<CURL*>(agent.handle()); }

// Returning less than was offered makes curl stop with a write error.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
  auto* body = static_cast<std::string*>(user);
  if (size * count > MAX_RESPONSE_BYTES - std::min(body->size(), MAX_RESPONSE_BYTES)) return 0;
  body->append(data, size * count);
  return size * count;
}

// Frees the header list on every path out of perform.
struct HeaderList {
  curl_slist* list = nullptr;
  ~HeaderList() { curl_slist_free_all(list); }
  bool add(const std::string& line) {
    curl_slist* next = curl_slist_append(list, line.c_str());
    if (next == nullptr) return false;
    list = next;
    return true;
  }
};

// The service's thread: one agent, so open connections are reused across
// requests, until the request channel closes or nobody reads responses.
void worker(std::string login_url, Receiver<Value> requests, Sender<Value> responses) {
  HttpAgent agent;
  while (auto request = requests.recv()) {
    if (!responses.send(perform(agent, login_url, *request))) return;
  }
}

}  // namespace

HttpAgent::HttpAgent() {
  global_init();
  handle_ = curl_easy_init();
}

HttpAgent::~HttpAgent() {
  if (handle_ != nullptr) curl_easy_cleanup(easy(*this));
}

Value perform(HttpAgent& agent, std::string_view login_url, const Value& request) {
  Value id = request_id(request);
  auto prepared = prepare_request(login_url, request);
  if (!prepared) return error_record(id, prepared.message());
  CURL* curl = easy(agent);
  if (curl == nullptr) return error_record(id, "falha ao iniciar o cliente HTTP");

  // Reset drops the previous request's options but keeps open connections.
  curl_easy_reset(curl);
  char error_buffer[CURL_ERROR_SIZE] = {0};
  std::string body;
  HeaderList headers;
  bool headers_ok = true;
  curl_easy_setopt(curl, CURLOPT_URL, prepared->url.c_str());
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, REQUEST_TIMEOUT_MS);
  // Worker thread: no signals for name resolution time-outs.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  if (prepared->authorization) headers_ok &= headers.add("Authorization: " + *prepared->authorization);
  if (prepared->method == "POST") {
    headers_ok &= headers.add(std::string("Content-Type: ") + JSON_CONTENT_TYPE);
    // No "Expect: 100-continue" round trip for larger bodies.
    headers_ok &= headers.add("Expect:");
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(prepared->body->size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, prepared->body->c_str());
  } else if (prepared->method == "DELETE") {
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "DELETE");
  } else {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  }
  if (!headers_ok) return error_record(id, "falha ao montar os cabeçalhos HTTP");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list);

  CURLcode code = curl_easy_perform(curl);
  // Only `collect` refuses a write.
  if (code == CURLE_WRITE_ERROR) return error_record(id, RESPONSE_TOO_LARGE);
  if (code != CURLE_OK) {
    std::string text = error_buffer[0] != '\0' ? std::string(error_buffer) : std::string(curl_easy_strerror(code));
    return error_record(id, std::move(text));
  }
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  return response_record(id, status, body);
}

Http::Http(std::string login_url) {
  auto [request_tx, request_rx] = make_channel<Value>();
  auto [response_tx, response_rx] = make_channel<Value>();
  requests_ = std::move(request_tx);
  responses_ = std::move(response_rx);
  try {
    // Detached: the worker owns everything it touches, and ends on its own
    // once the request channel closes (after at most one request's time limit).
    std::thread(worker, std::move(login_url), std::move(request_rx), std::move(response_tx)).detach();
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "Duskmoor: não foi possível iniciar o serviço HTTP: %s\n", e.what());
    std::abort();
  }
}

Http::~Http() = default;

void Http::send(Value request) { requests_.send(std::move(request)); }

std::optional<Value> Http::poll() { return responses_.try_recv(); }

}  // namespace duskmoor::engine::net
