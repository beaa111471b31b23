/*
 * Answers small questions about protocol records and page addresses, and launches the system's URL
 * opener. The record checks look a field up, test its kind and only then read it, so a missing or
 * mistyped field gives false or nothing instead of an error. open_page does not consult
 * allowed_page; a caller that wants the restriction has to ask first.
 */
#include "engine/loop_rules.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <thread>

#include "engine/services.hpp"

extern char** environ;

namespace duskmoor::engine {

std::optional<std::string> response_token(const Value& response) {
  const Value* status = response.find("status");
  if (status == nullptr || status->kind() != Value::Kind::UInt || status->as_uint() != 200) return std::nullopt;
  const Value* body = response.find("body");
  const Value* token = body != nullptr ? body->find("token") : nullptr;
  if (token == nullptr || !token->is_string()) return std::nullopt;
  return token->as_string();
}

bool clears_authorization(const Value& request) {
  const Value* method = request.find("method");
  const Value* path = request.find("path");
  return method != nullptr && method->is_string() && method->as_string() == "DELETE" && path != nullptr &&
         path->is_string() && path->as_string() == "/v1/sessions";
}

bool allowed_page(std::string_view url) { return url == ACCOUNT_PAGE_URL || url == REGISTER_PAGE_URL; }

bool closed_event(const Value& event) {
  const Value* kind = event.find("event");
  return kind != nullptr && kind->is_string() && kind->as_string() == "closed";
}

Status open_page(const std::string& url) {
#ifdef __APPLE__
  const char* opener = "open";
#else
  const char* opener = "xdg-open";
#endif
  std::string program(opener);
  std::string argument(url);
  // posix_spawnp wants mutable char pointers, hence the two string copies. The URL travels as one
  // argument with no shell between, so characters such as & need no quoting.
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  // The error number is the return value, not errno. Success means only that the opener started;
  // its exit status is read by the reaper and dropped.
  if (int err = posix_spawnp(&pid, opener, nullptr, nullptr, argv, environ); err != 0) {
    return fail(std::string(opener) + ": " + std::strerror(err));
  }
  // Not waited for by the loop; a detached reaper keeps it from lingering
  // as a zombie.
  std::thread([pid] {
    int status = 0;
    waitpid(pid, &status, 0);
  }).detach();
  return {};
}

}  // namespace duskmoor::engine
