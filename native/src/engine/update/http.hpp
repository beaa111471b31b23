#pragma once
// The updater's HTTP client: small bodies (manifest, signature) into memory
// and release files streamed to disk through SHA-256. Worker thread only.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "engine/update/manifest.hpp"
#include "protocol/result.hpp"

namespace duskmoor::engine::update {

// A body of more than this many bytes is no manifest or signature.
inline constexpr std::size_t MAX_SMALL_BODY = 4'194'304;

// One libcurl handle: 10 s to connect, 900 s per request, no redirects,
// http and https only, 4xx and 5xx reported as transport failures.
class Agent {
 public:
  // `cancel`, when given, aborts a transfer in progress as soon as it turns true.
  explicit Agent(const std::atomic<bool>* cancel = nullptr);
  ~Agent();
  Agent(const Agent&) = delete;
  Agent& operator=(const Agent&) = delete;

  void* handle() const { return handle_; }
  bool cancelled() const { return cancel_ && cancel_->load(); }

 private:
  void* handle_;
  const std::atomic<bool>* cancel_;
};

Result<std::string> fetch_small(Agent& agent, const std::string& url, const std::string& token);

// `progress` gets the bytes of this file written so far, after every piece.
Status download(Agent& agent, const std::string& url, const std::filesystem::path& destination, const Entry& entry,
                const std::string& token, const std::function<void(std::uint64_t)>& progress);

// "404 Not Found"; the code alone when the phrase is not a standard one.
std::string status_text(long code);

}  // namespace duskmoor::engine::update
