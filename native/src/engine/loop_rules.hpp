#pragma once
// The small decisions of the main loop, kept apart from SDL so they can be
// tested: which response authorizes the updater, which request logs out,
// which web pages may be opened, when a world link has closed.
#include <optional>
#include <string>
#include <string_view>

#include "protocol/result.hpp"
#include "protocol/value.hpp"

namespace duskmoor::engine {

// The token of a status-200 response (the integer 200, not 200.0) whose
// body holds a string `token`.
std::optional<std::string> response_token(const Value& response);
// DELETE "/v1/sessions": the updater must forget its token first.
bool clears_authorization(const Value& request);
// Only the account and registration pages are ever opened.
bool allowed_page(std::string_view url);
bool closed_event(const Value& event);

// Starts the platform's URL opener without waiting for it; fails with the
// error's text when it cannot be started.
Status open_page(const std::string& url);

}  // namespace duskmoor::engine
