/*
 * Turns input events and keyboard state into the records the application receives through its
 * `input` and `step` calls. Mapping an event updates a shared InputState (focus, hover, held
 * button, last pointer position) and may also produce a record, which the session delivers before
 * mapping the next event. The step record reads the same state afterwards, so a batch of events
 * has to be mapped before the step. Pointer positions are kept in output pixels and divided by the
 * placement's scale only when a record is written.
 */
#include "engine/input.hpp"

namespace duskmoor::engine {

namespace {

// A negative code, or one past the end of the keyboard array, counts as not held.
bool held(std::span<const bool> keyboard, int code) {
  return code >= 0 && static_cast<std::size_t>(code) < keyboard.size() && keyboard[static_cast<std::size_t>(code)];
}

bool any(std::span<const bool> keyboard, std::initializer_list<int> codes) {
  for (int c : codes) {
    if (held(keyboard, c)) return true;
  }
  return false;
}

Value number(float v) { return Value(static_cast<double>(v)); }

Value typed(std::string_view type) {
  Object o;
  o.set("type", Value(type));
  return Value(std::move(o));
}

}  // namespace

// With `letters` false only the named keys are recognised; true adds the digits 1 to 6 and a
// chosen set of letters. The returned views point at static text, so they outlive the call.
std::optional<std::string_view> key_name(std::uint32_t code, bool letters) {
  switch (code) {
    case keycode::BACKSPACE: return "backspace";
    case keycode::TAB: return "tab";
    case keycode::RETURN:
    case keycode::KP_ENTER: return "enter";
    case keycode::ESCAPE: return "escape";
    case keycode::F10: return "f10";
    case keycode::PAGEUP: return "pageup";
    case keycode::PAGEDOWN: return "pagedown";
    case keycode::DOWN: return "down";
    case keycode::UP: return "up";
    default: break;
  }
  if (!letters) return std::nullopt;
  static constexpr std::string_view DIGITS = "123456";
  static constexpr std::string_view LETTERS = "befiklopqrtx";
  // Without this bound the cast to char would drop the high bits and match wrongly: 0x162 would
  // become 0x62, the letter b.
  if (code < 0x80) {
    const char c = static_cast<char>(code);
    if (auto at = DIGITS.find(c); at != std::string_view::npos) return DIGITS.substr(at, 1);
    if (auto at = LETTERS.find(c); at != std::string_view::npos) return LETTERS.substr(at, 1);
  }
  return std::nullopt;
}

// Diagonal keypad keys appear in two lists: KP_9 sets right and up, giving (1, -1), as y grows
// downwards. Opposite directions held together cancel to 0.
Intent movement(std::span<const bool> k) {
  using namespace scancode;
  const int right = any(k, {D, RIGHT, KP_6, KP_9, KP_3}) ? 1 : 0;
  const int left = any(k, {A, LEFT, KP_4, KP_7, KP_1}) ? 1 : 0;
  const int down = any(k, {S, DOWN, KP_2, KP_1, KP_3}) ? 1 : 0;
  const int up = any(k, {W, UP, KP_8, KP_7, KP_9}) ? 1 : 0;
  return Intent{right - left, down - up};
}

Value intent_value(const Intent& intent) {
  Object o;
  o.set("dx", Value(intent.dx));
  o.set("dy", Value(intent.dy));
  return Value(std::move(o));
}

// Converts window coordinates to output pixels in place: with a 960-wide window and a 1920-wide
// output, x = 100 becomes 200. A zero window size leaves both values as they were instead of
// dividing by zero.
void to_physical(const InputContext& c, float& x, float& y) {
  if (c.win_w != 0.0f && c.win_h != 0.0f) {
    x = x * c.out_w / c.win_w;
    y = y * c.out_h / c.win_h;
  }
}

Value pointer_record(std::string_view phase, std::int64_t id, std::string_view button, float px, float py,
                     const InputContext& c) {
  const Placement& p = c.placement;
  Object o;
  o.set("type", Value("pointer"));
  o.set("phase", Value(phase));
  o.set("id", Value(static_cast<long long>(id)));
  o.set("button", Value(button));
  o.set("x", number(px / p.ui_scale));
  o.set("y", number(py / p.ui_scale));
  o.set("ctrl", Value(c.ctrl && button != "touch"));
  // World coordinates are present only inside the world rectangle, whose right and bottom edges
  // are excluded. With world_x 100, width 640 and scale 2, px = 300 gives worldX 100, while px =
  // 740 gives none.
  if (px >= p.world_x && px < p.world_x + p.world_width && py >= p.world_y && py < p.world_y + p.world_height) {
    o.set("worldX", number((px - p.world_x) / p.world_scale));
    o.set("worldY", number((py - p.world_y) / p.world_scale));
  }
  return Value(std::move(o));
}

// `record` is written only when the outcome is Record; otherwise it keeps its previous contents.
EventOutcome map_event(InputState& s, const InputEvent& e, const InputContext& c, const FrameFlags& flags,
                       Value& record) {
  using Type = InputEvent::Type;
  switch (e.type) {
    case Type::Quit: return EventOutcome::Quit;
    case Type::FocusGained: s.focused = true; return EventOutcome::Nothing;
    case Type::FocusLost: s.focused = false; return EventOutcome::Nothing;
    case Type::MouseLeft: s.hover = false; return EventOutcome::Nothing;
    case Type::KeyDown: {
      if (!s.focused || e.keycode == 0) return EventOutcome::Nothing;
      std::optional<std::string_view> name;
      // In the game a fresh press may name any known key, and outside it only the named keys
      // count, repeats included. A repeat in the game passes only for up, down and backspace
      // during text input, so holding B there yields a single "b" record.
      if (!e.repeat || !flags.game) {
        name = key_name(e.keycode, flags.game && !e.repeat);
      } else if (flags.text_input &&
                 (e.keycode == keycode::UP || e.keycode == keycode::DOWN || e.keycode == keycode::BACKSPACE)) {
        name = key_name(e.keycode, true);
      }
      if (!name) return EventOutcome::Nothing;
      record = typed("key");
      record.as_object().set("key", Value(*name));
      return EventOutcome::Record;
    }
    case Type::Text: {
      if (!s.focused || !flags.text_input) return EventOutcome::Nothing;
      record = typed("text");
      record.as_object().set("text", Value(e.text));
      return EventOutcome::Record;
    }
    case Type::MouseMotion: {
      float x = e.x, y = e.y;
      to_physical(c, x, y);
      // Stored even without focus or a held button, because the step record reports the hover
      // position. Only a drag produces a record of its own.
      s.pointer_x = x;
      s.pointer_y = y;
      s.hover = true;
      if (!s.focused || !s.left_held) return EventOutcome::Nothing;
      record = pointer_record("move", 0, "left", x, y, c);
      return EventOutcome::Record;
    }
    case Type::MouseDown: {
      if (!s.focused || e.button == InputEvent::Button::Other) return EventOutcome::Nothing;
      float x = e.x, y = e.y;
      to_physical(c, x, y);
      s.left_held = true;
      record = pointer_record("down", 0, e.button == InputEvent::Button::Left ? "left" : "right", x, y, c);
      return EventOutcome::Record;
    }
    case Type::MouseUp: {
      // No focus check here, unlike the press: a release that arrives after focus is lost must
      // still end the drag.
      float x = e.x, y = e.y;
      to_physical(c, x, y);
      s.left_held = false;
      record = pointer_record("up", 0, "left", x, y, c);
      return EventOutcome::Record;
    }
    case Type::Wheel: {
      if (!s.focused || e.wheel_y == 0.0f) return EventOutcome::Nothing;
      float x = e.x, y = e.y;
      to_physical(c, x, y);
      record = typed("wheel");
      Object& o = record.as_object();
      o.set("x", number(x / c.placement.ui_scale));
      o.set("y", number(y / c.placement.ui_scale));
      o.set("dy", number(e.wheel_y));
      return EventOutcome::Record;
    }
    case Type::FingerDown:
    case Type::FingerUp:
    case Type::FingerMotion: {
      const std::string_view phase =
          e.type == Type::FingerDown ? "down" : e.type == Type::FingerUp ? "up" : "move";
      // Adding 1 keeps touches apart from the mouse, whose records use id 0: finger 0 becomes 1
      // and finger 2500000 becomes 500001.
      const auto id = static_cast<std::int64_t>(e.finger % 1000000) + 1;
      // SDL gives finger positions as fractions of the window, so they scale by the output size
      // directly: 0.5 across 1920 pixels is 960. Hover and the stored pointer stay untouched.
      record = pointer_record(phase, id, "touch", e.x * c.out_w, e.y * c.out_h, c);
      return EventOutcome::Record;
    }
    case Type::Other: break;
  }
  return EventOutcome::Nothing;
}

Value step_record(double elapsed_ms, const Intent& intent, std::uint32_t out_w, std::uint32_t out_h, float density,
                  const InputState& state, const Placement& placement) {
  Object window;
  window.set("width", Value(out_w));
  window.set("height", Value(out_h));
  window.set("density", number(density));
  Object o;
  o.set("elapsedMs", Value(elapsed_ms));
  o.set("intent", intent_value(intent));
  o.set("window", Value(std::move(window)));
  // Once the mouse leaves the window the record has no pointer member at all. The stored position
  // is in pixels, so a changed ui_scale applies to it without a new mouse event.
  if (state.hover) {
    Object pointer;
    pointer.set("x", number(state.pointer_x / placement.ui_scale));
    pointer.set("y", number(state.pointer_y / placement.ui_scale));
    o.set("pointer", Value(std::move(pointer)));
  }
  return Value(std::move(o));
}

}  // namespace duskmoor::engine
