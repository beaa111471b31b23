/*
 * Runs script entry points and sorts what comes back: a frame must convert and validate before its
 * requests join the queues, which keep growing across calls until they are taken.
 */
#include "engine/app.hpp"

#include <utility>

namespace duskmoor::engine {

Result<Frame> App::call(std::string_view entry, Value input) {
  std::vector<Value> args;
  args.push_back(std::move(input));
  auto value = core_->call(module_, entry, args);
  if (!value) return value.error();
  auto frame = read_frame(std::move(*value));
  if (!frame) return frame.error();
  // This is the last step that can fail, so no queue has changed on any error return.
  if (auto valid = frame->validate(); !valid) return valid.error();
  // The frame keeps its own copies empty: the queues own what it asked for.
  for (Value& r : frame->requests) requests_.push_back(std::move(r));
  for (Value& w : frame->world) world_.push_back(std::move(w));
  frame->requests.clear();
  frame->world.clear();
  if (frame->open_url) urls_.push_back(*frame->open_url);
  // Settings hold one value, not a list: a newer one replaces one still waiting.
  if (frame->save_settings) settings_ = std::move(frame->save_settings);
  frame->save_settings.reset();
  return frame;
}

Status App::receive_world(Array events) {
  std::vector<Value> args;
  args.push_back(Value(std::move(events)));
  auto value = core_->call(module_, "receiveWorld", args);
  if (!value) return value.error();
  return {};
}

}  // namespace duskmoor::engine
