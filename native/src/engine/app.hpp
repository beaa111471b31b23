#pragma once
// App: the host's handle on `view.app` and the queues of what its frames
// asked for. Every frame is read and validated here; its requests, world
// operations, web page and settings wait in the queues until the main loop
// reaches their point in the next iteration. Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/frame.hpp"
#include "protocol/result.hpp"
#include "protocol/value.hpp"
#include "runtime.hpp"

namespace duskmoor::engine {

inline constexpr const char* APP_MODULE = "view.app";

class App {
 public:
  // `module` is view.app in the game; tests drive stand-ins.
  explicit App(std::unique_ptr<runtime::Core> core, std::string module = APP_MODULE)
      : core_(std::move(core)), module_(std::move(module)) {}

  // Calls view.app[entry](input), reads and validates the frame and queues
  // what it asks for. A failure leaves the queues as they were.
  Result<Frame> call(std::string_view entry, Value input);
  // receiveWorld(events): the result only has to convert; it is discarded.
  Status receive_world(Array events);

  std::vector<Value> take_requests() { return std::exchange(requests_, {}); }
  std::vector<Value> take_world() { return std::exchange(world_, {}); }
  std::vector<std::string> take_urls() { return std::exchange(urls_, {}); }
  std::optional<Value> take_settings() { return std::exchange(settings_, std::nullopt); }

  runtime::Core& core() { return *core_; }

 private:
  std::unique_ptr<runtime::Core> core_;
  std::string module_;
  std::vector<Value> requests_;
  std::vector<Value> world_;
  std::vector<std::string> urls_;
  std::optional<Value> settings_;
};

}  // namespace duskmoor::engine
