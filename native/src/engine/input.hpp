#pragma once
// Window and device events as input records for `view.app` `input`, the
// movement intent and the step record. Pure: the SDL side (sdl_input.cpp)
// turns SDL events into InputEvent and checks that the key and scancode
// numbers below are SDL's own.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/viewport.hpp"
#include "protocol/value.hpp"

namespace duskmoor::engine {

// SDL3 keycodes of the keys that have names.
namespace keycode {
inline constexpr std::uint32_t BACKSPACE = 0x08;
inline constexpr std::uint32_t TAB = 0x09;
inline constexpr std::uint32_t RETURN = 0x0D;
inline constexpr std::uint32_t ESCAPE = 0x1B;
inline constexpr std::uint32_t F10 = 0x40000043;
inline constexpr std::uint32_t PAGEUP = 0x4000004B;
inline constexpr std::uint32_t PAGEDOWN = 0x4000004E;
inline constexpr std::uint32_t DOWN = 0x40000051;
inline constexpr std::uint32_t UP = 0x40000052;
inline constexpr std::uint32_t KP_ENTER = 0x40000058;
}  // namespace keycode

// SDL3 scancodes read for movement and Control.
namespace scancode {
inline constexpr int A = 4, D = 7, S = 22, W = 26;
inline constexpr int RIGHT = 79, LEFT = 80, DOWN = 81, UP = 82;
inline constexpr int KP_1 = 89, KP_2 = 90, KP_3 = 91, KP_4 = 92, KP_6 = 94, KP_7 = 95, KP_8 = 96, KP_9 = 97;
inline constexpr int LCTRL = 224, RCTRL = 228;
}  // namespace scancode

// The name of a key for a "key" record; digits 1-6 and the hotkey letters
// only when `letters` is true.
std::optional<std::string_view> key_name(std::uint32_t keycode, bool letters);

struct Intent {
  int dx = 0, dy = 0;
};
// From the keyboard state indexed by scancode (missing entries count as up).
Intent movement(std::span<const bool> keyboard);
Value intent_value(const Intent& intent);

// An event as the mapping needs it; the SDL side fills it in.
struct InputEvent {
  enum class Type : std::uint8_t {
    Quit, FocusGained, FocusLost, MouseLeft, KeyDown, Text,
    MouseMotion, MouseDown, MouseUp, Wheel, FingerDown, FingerUp, FingerMotion, Other
  };
  enum class Button : std::uint8_t { Left, Right, Other };
  Type type = Type::Other;
  std::uint32_t keycode = 0;
  bool repeat = false;
  std::string text;
  float x = 0, y = 0;  // window points for the mouse; 0..1 over the window for fingers
  Button button = Button::Other;
  float wheel_y = 0;
  std::uint64_t finger = 0;
};

// Measured once per iteration, before the events are drained.
struct InputContext {
  float out_w = 0, out_h = 0;  // drawable, physical pixels
  float win_w = 0, win_h = 0;  // window, points
  Placement placement;
  bool ctrl = false;
};

// Loop state kept across events and iterations.
struct InputState {
  bool focused = true;
  bool hover = false;
  float pointer_x = 0, pointer_y = 0;  // physical pixels
  bool left_held = false;
};

// What the current frame says about the events that follow.
struct FrameFlags {
  bool game = false;        // `mode` == "game"
  bool text_input = false;  // `textInput`
};

enum class EventOutcome { Nothing, Record, Quit };

// Updates the state and, for Record, fills `record` with the input record.
EventOutcome map_event(InputState& state, const InputEvent& event, const InputContext& context,
                       const FrameFlags& flags, Value& record);

// Mouse position in window points to physical pixels (unchanged when the
// window reports no size).
void to_physical(const InputContext& context, float& x, float& y);

// {type "pointer", phase, id, button, x, y, ctrl[, worldX, worldY]}.
Value pointer_record(std::string_view phase, std::int64_t id, std::string_view button, float px, float py,
                     const InputContext& context);

// The `step` argument (elapsedMs, intent, window, and pointer while hovering).
Value step_record(double elapsed_ms, const Intent& intent, std::uint32_t out_w, std::uint32_t out_h,
                  float density, const InputState& state, const Placement& placement);

}  // namespace duskmoor::engine
