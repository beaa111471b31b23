#pragma once
// SDL's side of the input mapping: SDL events to InputEvent, and the
// keyboard state. Main thread only.
#include <SDL3/SDL.h>

#include <optional>

#include "engine/input.hpp"

namespace duskmoor::engine {

// The event in the mapping's terms; nothing for the mouse events SDL
// synthesises from touches (those arrive again as finger events).
std::optional<InputEvent> translate_event(const SDL_Event& event);

Intent keyboard_movement();
bool ctrl_held();

}  // namespace duskmoor::engine
