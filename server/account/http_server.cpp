/*
 * Joins the connection front, the HTTP library and the account service into one server. The front
 * hands Library::serve a request it has read whole; the library parses it through a
 * BufferedStream, a catch-all handler passes the parts to AccountService::handle, and write_answer
 * turns the Answer into a response that leaves through the front's write function. Refusals by the
 * front and by the library both use error_body, so clients see one JSON shape for errors. The
 * constructor installs the handlers before start lets requests in.
 */
#include "server/account/http_server.hpp"

#include <httplib.h>

#include <algorithm>
#include <cstring>

#include "protocol/json.hpp"
#include "server/common/log.hpp"

namespace duskmoor::server {

namespace {

constexpr const char* JSON_TYPE = "application/json; charset=utf-8";

void write_answer(const Answer& answer, httplib::Response& res) {
  res.status = answer.status;
  if (!answer.allow.empty()) res.set_header("Allow", answer.allow);
  if (answer.retry_after > 0) res.set_header("Retry-After", std::to_string(answer.retry_after));
  if (answer.body) res.set_content(to_json(*answer.body), JSON_TYPE);
}

std::string status_text(int status) {
  switch (status) {
    case 400: return "Requisição inválida.";
    case 404: return "Rota não encontrada.";
    case 405: return "Método não permitido.";
    case 408: return "Tempo esgotado.";
    case 411: return "Informe o tamanho do corpo da requisição.";
    case 413: return "Requisição grande demais.";
    case 414: return "Endereço longo demais.";
    case 429: return "Conexões demais deste endereço. Tente em instantes.";
    case 431: return "Cabeçalhos grandes demais.";
    default: return status >= 500 ? "Erro interno do servidor. Tente em instantes." : "Requisição recusada.";
  }
}

std::string error_body(int status) { return to_json(Value(Object{{"error", Value(status_text(status))}})); }

// One request the front read whole, as the library's stream: reads come from
// memory, writes go to the socket through the front.
class BufferedStream final : public httplib::Stream {
 public:
  BufferedStream(const FrontRequest& request, const FrontWrite& write) : request_(request), write_(write) {}
  bool is_readable() const override { return pos_ < request_.bytes.size(); }
  bool is_writable() const override { return true; }
  ssize_t read(char* ptr, size_t size) override {
    // pos_ never passes the end, so the subtraction cannot wrap. Once everything is consumed n is
    // 0, which the library takes as the end of the stream.
    const std::size_t n = std::min(size, request_.bytes.size() - pos_);
    std::memcpy(ptr, request_.bytes.data() + pos_, n);
    pos_ += n;
    return static_cast<ssize_t>(n);
  }
  ssize_t write(const char* ptr, size_t size) override {
    // The front's write sends everything or fails, so the result is the full size or -1, never a
    // partial count.
    return write_(ptr, size) ? static_cast<ssize_t>(size) : -1;
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = request_.remote_ip;
    port = request_.remote_port;
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    ip.clear();
    port = 0;
  }
  socket_t socket() const override { return INVALID_SOCKET; }

 private:
  // Borrowed: the stream lives only inside one serve call, while the caller holds both objects.
  const FrontRequest& request_;
  const FrontWrite& write_;
  std::size_t pos_ = 0;
};

}  // namespace

// The library's request parsing, routing and response writing, reached
// through its protected entry point; it never touches a socket itself.
class AccountServer::Library : public httplib::Server {
 public:
  // Whether the connection may carry another request.
  bool serve(const FrontRequest& request, const FrontWrite& write) {
    BufferedStream stream(request, write);
    bool closed = false;
    // The front already answered "100 Continue" when it was asked to.
    const bool ok = process_request(stream, false, closed, [](httplib::Request& req) { req.headers.erase("Expect"); });
    return ok && !closed;
  }
};

// The front's callback reaches library_ through this, so the class declares front_ last: it is
// built after the library and service and destroyed before them.
AccountServer::AccountServer(Store& store, FrontLimits limits, LoginLimits login_limits)
    : service_(store, login_limits),
      library_(std::make_unique<Library>()),
      front_(limits, [this](const FrontRequest& request, const FrontWrite& write) { return library_->serve(request, write); },
             error_body) {
  Library& http = *library_;
  auto handler = [this](const httplib::Request& req, httplib::Response& res) {
    write_answer(service_.handle(req.method, req.path, req.get_header_value("Authorization"), req.body, req.remote_addr),
                 res);
  };
  // These methods reach the service with any path, so a PUT on a known route gets the service's
  // 405 with its Allow header instead of the library's 404.
  http.Get(".*", handler);
  http.Post(".*", handler);
  http.Delete(".*", handler);
  http.Put(".*", handler);
  http.Patch(".*", handler);
  http.Options(".*", handler);
  http.set_payload_max_length(MAX_REQUEST_BODY);
  http.set_keep_alive_timeout(static_cast<time_t>(limits.keep_alive_idle.count() / 1000));
  http.set_keep_alive_max_count(limits.max_requests_per_connection);
  // Refusals made by the HTTP layer itself (oversized, malformed) get the
  // same JSON error body as the service's own.
  http.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
    // The library also runs this for error answers the service produced; the test for an empty
    // body keeps their own text.
    if (res.body.empty()) res.set_content(error_body(res.status), JSON_TYPE);
    return httplib::Server::HandlerResponse::Handled;
  }));
  http.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
    res.status = 500;
    res.set_content(error_body(500), JSON_TYPE);
  });
  http.set_logger([](const httplib::Request& req, const httplib::Response& res) {
    log_line("conta", req.remote_addr + ":" + std::to_string(req.remote_port) + " " + req.method + " " + req.path +
                          " " + std::to_string(res.status));
  });
}

// The workers must be done before library_ and service_ go away, since requests in progress still
// call into both.
AccountServer::~AccountServer() { stop(); }

Result<std::uint16_t> AccountServer::start(const std::string& host, std::uint16_t port) {
  auto bound = front_.start(host, port);
  if (!bound) return bound.error();
  log_line("conta", "escutando em http://" + host + ":" + std::to_string(*bound));
  return bound;
}

// main calls this explicitly and the destructor calls it again, so a second stop has to stay
// harmless.
void AccountServer::stop() { front_.stop(); }

}  // namespace duskmoor::server
