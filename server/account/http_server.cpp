#include "server/account/http_server.hpp"

#include <httplib.h>

#include "protocol/json.hpp"
#include "server/common/log.hpp"

namespace duskmoor::server {

namespace {

constexpr const char* JSON_TYPE = "application/json; charset=utf-8";
// Each open connection holds a worker while it is kept alive, so the pool is
// sized for many clients and idle connections are let go quickly.
constexpr std::size_t WORKER_THREADS = 64;

void write_answer(const Answer& answer, httplib::Response& res) {
  res.status = answer.status;
  if (!answer.allow.empty()) res.set_header("Allow", answer.allow);
  if (answer.body) res.set_content(to_json(*answer.body), JSON_TYPE);
}

std::string status_text(int status) {
  switch (status) {
    case 400: return "Requisição inválida.";
    case 404: return "Rota não encontrada.";
    case 405: return "Método não permitido.";
    case 408: return "Tempo esgotado.";
    case 413: return "Requisição grande demais.";
    case 414: return "Endereço longo demais.";
    default: return status >= 500 ? "Erro interno do servidor. Tente em instantes." : "Requisição recusada.";
  }
}

}  // namespace

AccountServer::AccountServer(Store& store) : service_(store), http_(std::make_unique<httplib::Server>()) {
  auto handler = [this](const httplib::Request& req, httplib::Response& res) {
    write_answer(service_.handle(req.method, req.path, req.get_header_value("Authorization"), req.body), res);
  };
  http_->Get(".*", handler);
  http_->Post(".*", handler);
  http_->Delete(".*", handler);
  http_->Put(".*", handler);
  http_->Patch(".*", handler);
  http_->Options(".*", handler);
  http_->new_task_queue = [] { return new httplib::ThreadPool(WORKER_THREADS); };
  http_->set_payload_max_length(MAX_REQUEST_BODY);
  // Slow clients hold a worker thread: give each read and write 5 s.
  http_->set_read_timeout(5, 0);
  http_->set_write_timeout(5, 0);
  http_->set_keep_alive_timeout(2);
  // Refusals made by the HTTP layer itself (oversized, malformed) get the
  // same JSON error body as the service's own.
  http_->set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
    if (res.body.empty()) res.set_content(to_json(Value(Object{{"error", Value(status_text(res.status))}})), JSON_TYPE);
    return httplib::Server::HandlerResponse::Handled;
  }));
  http_->set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
    res.status = 500;
    res.set_content(to_json(Value(Object{{"error", Value(status_text(500))}})), JSON_TYPE);
  });
  http_->set_logger([](const httplib::Request& req, const httplib::Response& res) {
    log_line("conta", req.remote_addr + ":" + std::to_string(req.remote_port) + " " + req.method + " " + req.path +
                          " " + std::to_string(res.status));
  });
}

AccountServer::~AccountServer() { stop(); }

Result<std::uint16_t> AccountServer::start(const std::string& host, std::uint16_t port) {
  int bound = port == 0 ? http_->bind_to_any_port(host) : (http_->bind_to_port(host, port) ? port : -1);
  if (bound <= 0) {
    return fail("não foi possível escutar em " + host + ":" + std::to_string(port));
  }
  listener_ = std::thread([this] { http_->listen_after_bind(); });
  log_line("conta", "escutando em http://" + host + ":" + std::to_string(bound));
  return static_cast<std::uint16_t>(bound);
}

void AccountServer::stop() {
  if (listener_.joinable()) {
    http_->stop();
    listener_.join();
  }
}

}  // namespace duskmoor::server
