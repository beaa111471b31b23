// Request checks and response records of the HTTP service: no network here.
#include "engine/net.hpp"

#include "protocol/json.hpp"

namespace duskmoor::engine::net {

Value request_id(const Value& request) {
  if (const Value* id = request.find("id")) return *id;
  return Value();
}

std::string join_url(std::string_view login_url, std::string_view path) {
  while (!login_url.empty() && login_url.back() == '/') login_url.remove_suffix(1);
  std::string url(login_url);
  url.append(path);
  return url;
}

Result<PreparedRequest> prepare_request(std::string_view login_url, const Value& request) {
  std::string method = "GET";
  // A missing or non-string method counts as GET. The comparisons below are case-sensitive, so
  // "get" is refused.
  if (const Value* m = request.find("method"); m && m->is_string()) method = m->as_string();

  // Only the account service's own routes: nothing can climb out of "/v1/".
  const Value* path = request.find("path");
  if (path == nullptr || !path->is_string()) return fail(ROUTE_REFUSED);
  const std::string& p = path->as_string();
  // The test works on the text as given: "/v1" is too short, and "/v1/a..b" is refused although
  // its dots are not a path step. It runs before the method check, so a request wrong in both gets
  // ROUTE_REFUSED.
  if (p.size() < 4 || p.compare(0, 4, "/v1/") != 0 || p.find("..") != std::string::npos) {
    return fail(ROUTE_REFUSED);
  }

  PreparedRequest prepared;
  prepared.url = join_url(login_url, p);
  if (const Value* token = request.find("token"); token && token->is_string()) {
    prepared.authorization = "Bearer " + token->as_string();
  }
  if (method == "GET" || method == "DELETE") {
    prepared.method = method;
  } else if (method == "POST") {
    prepared.method = method;
    const Value* body = request.find("body");
    // A POST without a body field still sends JSON, the text of a null value, so body is set for
    // each accepted POST.
    prepared.body = to_json(body ? *body : Value());
  } else {
    return fail(METHOD_REFUSED);
  }
  return prepared;
}

Value response_record(const Value& id, long status, std::string_view body_text) {
  Object record{{"type", "response"}, {"id", id}, {"status", Value(static_cast<long long>(status))}};
  if (!body_text.empty()) {
    // Text that does not parse is dropped without an error; the record keeps its status, and the
    // reader sees only that body is absent.
    auto parsed = parse_json(body_text);
    if (parsed.ok() && !parsed->is_null()) record.set("body", std::move(parsed).value());
  }
  return Value(std::move(record));
}

Value error_record(const Value& id, std::string text) {
  return Value(Object{{"type", "response"}, {"id", id}, {"error", Value(std::move(text))}});
}

}  // namespace duskmoor::engine::net
