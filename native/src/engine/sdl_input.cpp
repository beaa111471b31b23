/*
 * Turns SDL events into InputEvent records and samples the keyboard for movement and Ctrl. The
 * event path copies the fields that matter for each type and leaves the others at their defaults.
 * The keyboard path ignores events and reads SDL's own key array, which is only as fresh as the
 * last time SDL's events were pumped. Compile-time checks tie the constants used by both paths to
 * SDL's values.
 */
#include "engine/sdl_input.hpp"

namespace duskmoor::engine {

// The pure mapping names SDL's numbers itself so that it needs no SDL header.
static_assert(keycode::BACKSPACE == SDLK_BACKSPACE && keycode::TAB == SDLK_TAB && keycode::RETURN == SDLK_RETURN &&
              keycode::ESCAPE == SDLK_ESCAPE && keycode::F10 == SDLK_F10 && keycode::PAGEUP == SDLK_PAGEUP &&
              keycode::PAGEDOWN == SDLK_PAGEDOWN && keycode::DOWN == SDLK_DOWN && keycode::UP == SDLK_UP &&
              keycode::KP_ENTER == SDLK_KP_ENTER && SDLK_1 == '1' && SDLK_B == 'b' && SDLK_X == 'x');
// Scancodes stand for physical keys and index SDL's keyboard array, while keycodes depend on the
// layout. A wrong number here would read another key's state.
static_assert(scancode::A == SDL_SCANCODE_A && scancode::D == SDL_SCANCODE_D && scancode::S == SDL_SCANCODE_S &&
              scancode::W == SDL_SCANCODE_W && scancode::RIGHT == SDL_SCANCODE_RIGHT &&
              scancode::LEFT == SDL_SCANCODE_LEFT && scancode::DOWN == SDL_SCANCODE_DOWN &&
              scancode::UP == SDL_SCANCODE_UP && scancode::KP_1 == SDL_SCANCODE_KP_1 &&
              scancode::KP_2 == SDL_SCANCODE_KP_2 && scancode::KP_3 == SDL_SCANCODE_KP_3 &&
              scancode::KP_4 == SDL_SCANCODE_KP_4 && scancode::KP_6 == SDL_SCANCODE_KP_6 &&
              scancode::KP_7 == SDL_SCANCODE_KP_7 && scancode::KP_8 == SDL_SCANCODE_KP_8 &&
              scancode::KP_9 == SDL_SCANCODE_KP_9 && scancode::LCTRL == SDL_SCANCODE_LCTRL &&
              scancode::RCTRL == SDL_SCANCODE_RCTRL);

namespace {

// Middle and extra buttons become Other rather than being dropped, so their presses and releases
// are still reported.
InputEvent::Button button_of(Uint8 button) {
  if (button == SDL_BUTTON_LEFT) return InputEvent::Button::Left;
  if (button == SDL_BUTTON_RIGHT) return InputEvent::Button::Right;
  return InputEvent::Button::Other;
}

InputEvent of(InputEvent::Type type) {
  InputEvent e;
  e.type = type;
  return e;
}

}  // namespace

std::optional<InputEvent> translate_event(const SDL_Event& ev) {
  using Type = InputEvent::Type;
  switch (ev.type) {
    case SDL_EVENT_QUIT: return of(Type::Quit);
    case SDL_EVENT_WINDOW_FOCUS_GAINED: return of(Type::FocusGained);
    case SDL_EVENT_WINDOW_FOCUS_LOST: return of(Type::FocusLost);
    case SDL_EVENT_WINDOW_MOUSE_LEAVE: return of(Type::MouseLeft);
    case SDL_EVENT_KEY_DOWN: {
      InputEvent e = of(Type::KeyDown);
      e.keycode = ev.key.key;
      // True for the events SDL repeats while a key stays down, which lets a receiver tell them
      // from the first press.
      e.repeat = ev.key.repeat;
      return e;
    }
    case SDL_EVENT_TEXT_INPUT: {
      InputEvent e = of(Type::Text);
      // With a null pointer the text stays at its default.
      if (ev.text.text != nullptr) e.text = ev.text.text;
      return e;
    }
    case SDL_EVENT_MOUSE_MOTION: {
      // Letting these through would make one touch act twice, as a mouse and as a finger.
      if (ev.motion.which == SDL_TOUCH_MOUSEID) return std::nullopt;
      InputEvent e = of(Type::MouseMotion);
      e.x = ev.motion.x;
      e.y = ev.motion.y;
      return e;
    }
    case SDL_EVENT_MOUSE_BUTTON_DOWN:
    case SDL_EVENT_MOUSE_BUTTON_UP: {
      if (ev.button.which == SDL_TOUCH_MOUSEID) return std::nullopt;
      InputEvent e = of(ev.type == SDL_EVENT_MOUSE_BUTTON_DOWN ? Type::MouseDown : Type::MouseUp);
      e.x = ev.button.x;
      e.y = ev.button.y;
      e.button = button_of(ev.button.button);
      return e;
    }
    case SDL_EVENT_MOUSE_WHEEL: {
      if (ev.wheel.which == SDL_TOUCH_MOUSEID) return std::nullopt;
      InputEvent e = of(Type::Wheel);
      // In a wheel event x and y are scroll amounts; the pointer position is in mouse_x and
      // mouse_y.
      e.x = ev.wheel.mouse_x;
      e.y = ev.wheel.mouse_y;
      e.wheel_y = ev.wheel.y;
      return e;
    }
    case SDL_EVENT_FINGER_DOWN:
    case SDL_EVENT_FINGER_UP:
    case SDL_EVENT_FINGER_MOTION: {
      InputEvent e = of(ev.type == SDL_EVENT_FINGER_DOWN ? Type::FingerDown
                        : ev.type == SDL_EVENT_FINGER_UP ? Type::FingerUp
                                                         : Type::FingerMotion);
      // Finger positions are normalised to the window, 0 to 1, unlike the mouse positions above,
      // so a receiver must scale them by the window size.
      e.x = ev.tfinger.x;
      e.y = ev.tfinger.y;
      // Tells simultaneous touches apart.
      e.finger = ev.tfinger.fingerID;
      return e;
    }
    // Unmapped events still yield a value, so an empty result is kept for mouse events made from
    // touches.
    default: return of(Type::Other);
  }
}

Intent keyboard_movement() {
  int count = 0;
  const bool* state = SDL_GetKeyboardState(&count);
  // Without a key array the result is a default Intent. The array belongs to SDL and must not be
  // freed here.
  if (state == nullptr || count <= 0) return {};
  return movement(std::span<const bool>(state, static_cast<std::size_t>(count)));
}

bool ctrl_held() {
  int count = 0;
  const bool* state = SDL_GetKeyboardState(&count);
  // The tests run left to right, so the array is read only when it exists and the code lies inside
  // it.
  auto down = [&](int code) { return state != nullptr && code < count && state[code]; };
  return down(scancode::LCTRL) || down(scancode::RCTRL);
}

}  // namespace duskmoor::engine
