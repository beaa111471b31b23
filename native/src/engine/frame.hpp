#pragma once
// The frame: what `view.app` returns from `load`, `input` and `step`, read
// from a Value into typed form and then checked by `validate`. Reading only
// checks shapes and types; every numeric bound lives in `validate`, so the
// two steps report different kinds of fault. No SDL here.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/result.hpp"
#include "protocol/value.hpp"

namespace duskmoor::engine {

// One draw command. A flat struct rather than a variant: frames carry
// thousands of them and the drawing loop switches on `kind` anyway.
struct Command {
  enum class Kind : std::uint8_t { Sprite, Rect, Image, Text };
  Kind kind = Kind::Rect;
  float x = 0, y = 0, w = 0, h = 0;
  // Top-left, top-right, bottom-left, bottom-right (u, v) pairs.
  std::array<float, 8> uv{};
  std::array<float, 4> color{};
  float scale = 1;         // text only
  bool ui_font = false;    // text only: `font` == "ui"
  std::string text;        // text: the line; image: the UI image name
};

struct WorldRect {
  float x = 0, y = 0, w = 0, h = 0, scale = 1;
  bool integer = false;
};

struct FrameLayout {
  float ui_scale = 1;
  WorldRect world;
};

struct Lightmap {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> pixels;  // RGBA, rows top to bottom
};

struct UiLayer {
  float width = 0, height = 0;
  std::vector<Command> commands;
  std::vector<Command> backdrop;
};

struct Frame {
  std::uint32_t width = 0, height = 0;
  std::vector<Command> commands;
  std::vector<Command> overlay;
  std::optional<Lightmap> lightmap;
  std::string title;
  std::optional<UiLayer> ui;
  std::optional<FrameLayout> layout;
  std::string mode;
  bool text_input = false;
  std::vector<Value> requests;
  std::optional<std::string> open_url;
  std::vector<Value> world;
  std::optional<Value> save_settings;
  bool quit = false;
  bool restart = false;

  // Bounds of every member, in a fixed order; the first failure's message.
  Status validate() const;
};

// The reader's errors name the member by its path, e.g. "commands[3].uv".
// The value is consumed: requests, world operations and settings are moved
// out of it rather than copied.
Result<Frame> read_frame(Value&& value);
Result<Frame> read_frame(const Value& value);

}  // namespace duskmoor::engine
