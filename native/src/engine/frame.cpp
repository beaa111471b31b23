/*
 * Converts the value tree a script returns into a Frame, and checks its bounds in a separate step.
 * Both read_frame overloads run read_into on a fresh Frame; it tests presence and types and stops
 * at the first fault. Each reader names a fault relative to its own object, under adds the outer
 * names on the way back, and finish turns the result into a Frame or one error text. Ranges and
 * finiteness are left to Frame::validate, which read_frame does not call, so a frame that was read
 * may still hold unusable numbers.
 */
#include "engine/frame.hpp"

#include <cmath>
#include <limits>
#include <string_view>
#include <utility>

namespace duskmoor::engine {

namespace {

// ============================================================ reading

// A reading fault: the member path is built while unwinding, so the happy
// path never formats a string.
struct Fault {
  // Empty when the value being read is itself at fault rather than one of its members.
  std::string path;
  std::string what;
};

// What every reading step returns: nothing, or the fault it met.
using Read = Result<void, Fault>;

Fault fault(std::string_view member, std::string what) { return Fault{std::string(member), std::move(what)}; }

// The fault of `r`, if any, seen from `parent` (a member name or "[i]").
Read under(Read r, std::string_view parent) {
  if (r) return r;
  // Example: a bad third coordinate starts as "uv[2]", becomes "commands[3].uv[2]" in
  // read_commands and "ui.commands[3].uv[2]" in read_optional.
  Fault f = r.error();
  if (f.path.empty()) {
    f.path = parent;
  } else if (f.path.front() == '[') {
    // An index attaches without a dot: "a" and "[2]" give "a[2]".
    f.path = std::string(parent) + f.path;
  } else {
    f.path = std::string(parent) + "." + f.path;
  }
  return f;
}

std::string index_text(std::size_t i) {
  std::string s = "[";
  s += std::to_string(i);
  s += ']';
  return s;
}

// Null counts as absent: optional members coming from Lua can only be null
// through the null sentinel, and that means "not given".
const Value* member(const Object& obj, std::string_view key) {
  const Value* v = obj.find(key);
  return (v == nullptr || v->is_null()) ? nullptr : v;
}

Read read_u32(const Object& obj, std::string_view key, std::uint32_t& out) {
  const Value* v = member(obj, key);
  if (v == nullptr) return fault(key, "ausente");
  // The range is tested before the cast, since 4294967296 would otherwise wrap to 0. The kind has
  // to be UInt, so a value held as another kind of number is refused even if it is whole.
  if (v->kind() != Value::Kind::UInt || v->as_uint() > std::numeric_limits<std::uint32_t>::max()) {
    return fault(key, "deve ser um inteiro de 0 a 4294967295");
  }
  out = static_cast<std::uint32_t>(v->as_uint());
  return {};
}

Read number_of(const Value& v, std::string_view key, float& out) {
  if (!v.is_number()) return fault(key, "deve ser um número");
  // Takes every numeric kind and narrows it to float. NaN or infinity is not refused here; that is
  // the job of check_command and Frame::validate.
  out = static_cast<float>(v.as_number());
  return {};
}

Read read_f32(const Object& obj, std::string_view key, float& out) {
  const Value* v = member(obj, key);
  if (v == nullptr) return fault(key, "ausente");
  return number_of(*v, key, out);
}

Read read_bool_or(const Object& obj, std::string_view key, bool& out) {
  const Value* v = member(obj, key);
  // An absent member leaves `out` alone, so the default already in the Frame stands.
  if (v == nullptr) return {};
  if (!v->is_bool()) return fault(key, "deve ser booleano");
  out = v->as_bool();
  return {};
}

// Absent leaves the optional empty, so the caller can tell "not given" from an empty text.
Read read_string_opt(const Object& obj, std::string_view key, std::optional<std::string>& out) {
  const Value* v = member(obj, key);
  if (v == nullptr) return {};
  if (!v->is_string()) return fault(key, "deve ser um texto");
  out = v->as_string();
  return {};
}

// Here absent and "keep the current text" are the same thing, unlike in read_string_opt.
Read read_string_or(const Object& obj, std::string_view key, std::string& out) {
  const Value* v = member(obj, key);
  if (v == nullptr) return {};
  if (!v->is_string()) return fault(key, "deve ser um texto");
  out = v->as_string();
  return {};
}

// The members a command may carry, found in one pass over its members
// rather than one search each; null members count as absent, as in `member`.
struct CommandMembers {
  // These pointers borrow from the command's object and hold only while that object is left
  // unchanged.
  const Value* kind = nullptr;
  const Value* image = nullptr;
  const Value* text = nullptr;
  const Value* x = nullptr;
  const Value* y = nullptr;
  const Value* w = nullptr;
  const Value* h = nullptr;
  const Value* uv = nullptr;
  const Value* color = nullptr;
  const Value* scale = nullptr;
  const Value* font = nullptr;
};

CommandMembers command_members(const Object& obj) {
  CommandMembers m;
  for (const auto& [key, value] : obj) {
    if (value.is_null()) continue;
    const Value* v = &value;
    // Sorting by length first means a key is compared with at most three names. Keys that match
    // none are ignored, not reported.
    switch (key.size()) {
      case 1:
        switch (key[0]) {
          case 'x': m.x = v; break;
          case 'y': m.y = v; break;
          case 'w': m.w = v; break;
          case 'h': m.h = v; break;
          default: break;
        }
        break;
      case 2:
        if (key == "uv") m.uv = v;
        break;
      case 4:
        if (key == "kind") m.kind = v;
        else if (key == "text") m.text = v;
        else if (key == "font") m.font = v;
        break;
      case 5:
        if (key == "color") m.color = v;
        else if (key == "image") m.image = v;
        else if (key == "scale") m.scale = v;
        break;
      default: break;
    }
  }
  return m;
}

// The counterpart of read_f32 for a member that command_members has already looked up.
Read required_f32(const Value* v, std::string_view key, float& out) {
  if (v == nullptr) return fault(key, "ausente");
  return number_of(*v, key, out);
}

template <std::size_t N>
Read floats_of(const Value* v, std::string_view key, std::array<float, N>& out) {
  if (v == nullptr) return fault(key, "ausente");
  // The length has to match exactly: a uv list of 7 or 9 numbers is refused as a whole, before its
  // entries are looked at.
  if (!v->is_array() || v->as_array().size() != N) {
    return fault(key, "deve ser uma lista de " + std::to_string(N) + " números");
  }
  const Array& items = v->as_array();
  for (std::size_t i = 0; i < N; ++i) {
    // The fault names the entry, counted from zero, so a text in fourth place of a colour is
    // reported as "color[3]".
    if (!items[i].is_number()) return fault(std::string(key) + index_text(i), "deve ser um número");
    out[i] = static_cast<float>(items[i].as_number());
  }
  return {};
}

// The quad members every sprite, image and rect carries, read in this order so
// the first missing one is the one reported.
Read read_quad(const CommandMembers& m, Command& c) {
  if (auto r = required_f32(m.x, "x", c.x); !r) return r;
  if (auto r = required_f32(m.y, "y", c.y); !r) return r;
  if (auto r = required_f32(m.w, "w", c.w); !r) return r;
  return required_f32(m.h, "h", c.h);
}

// Reads just the members the kind uses. Others are not checked, so a rect with a malformed uv is
// accepted and its uv field keeps its default.
Read read_command(const Value& v, Command& c) {
  if (!v.is_object()) return fault("", "deve ser um objeto");
  const CommandMembers m = command_members(v.as_object());
  if (m.kind == nullptr) return fault("kind", "ausente");
  if (!m.kind->is_string()) return fault("kind", "deve ser um texto");
  const std::string& k = m.kind->as_string();
  if (k == "sprite" || k == "image") {
    c.kind = k == "sprite" ? Command::Kind::Sprite : Command::Kind::Image;
    if (c.kind == Command::Kind::Image) {
      if (m.image == nullptr) return fault("image", "ausente");
      if (!m.image->is_string()) return fault("image", "deve ser um texto");
      // The image name shares the text field; Batcher::build compares it with the list of image
      // names.
      c.text = m.image->as_string();
    }
    if (auto r = read_quad(m, c); !r) return r;
    if (auto r = floats_of(m.uv, "uv", c.uv); !r) return r;
    return floats_of(m.color, "color", c.color);
  }
  if (k == "rect") {
    c.kind = Command::Kind::Rect;
    if (auto r = read_quad(m, c); !r) return r;
    return floats_of(m.color, "color", c.color);
  }
  if (k == "text") {
    c.kind = Command::Kind::Text;
    if (m.text == nullptr) return fault("text", "ausente");
    if (!m.text->is_string()) return fault("text", "deve ser um texto");
    c.text = m.text->as_string();
    if (auto r = required_f32(m.x, "x", c.x); !r) return r;
    if (auto r = required_f32(m.y, "y", c.y); !r) return r;
    // Scale may be left out for text and then counts as 1, while position and colour are required.
    if (m.scale == nullptr) c.scale = 1.0f;
    else if (auto r = number_of(*m.scale, "scale", c.scale); !r) return r;
    if (auto r = floats_of(m.color, "color", c.color); !r) return r;
    if (m.font != nullptr && !m.font->is_string()) return fault("font", "deve ser um texto");
    // The exact name "ui" selects the UI font. Another string is no error: Batcher::build then
    // draws with the pixel font.
    c.ui_font = m.font != nullptr && m.font->as_string() == "ui";
    return {};
  }
  return fault("kind", "desconhecido: " + k);
}

Read read_commands(const Value* v, std::string_view key, std::vector<Command>& out, bool required) {
  // `required` decides about a missing list only. An empty list is accepted either way, and a
  // member of the wrong type is a fault either way.
  if (v == nullptr) return required ? Read(fault(key, "ausente")) : Read();
  if (!v->is_array()) return fault(key, "deve ser uma lista");
  const Array& items = v->as_array();
  // Sized up front so each command is read in place. After a fault the rest stay at their
  // defaults, which does no harm because finish drops the whole frame.
  out.resize(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (auto r = read_command(items[i], out[i]); !r) return under(std::move(r), std::string(key) + index_text(i));
  }
  return {};
}

Read read_world_rect(const Value* v, WorldRect& r) {
  if (v == nullptr) return fault("world", "ausente");
  if (!v->is_object()) return fault("world", "deve ser um objeto");
  const Object& obj = v->as_object();
  // Wrapped in a lambda so that all the early returns pass through the single `under` below and
  // gain the "world" prefix.
  auto members = [&]() -> Read {
    if (auto f = read_f32(obj, "x", r.x); !f) return f;
    if (auto f = read_f32(obj, "y", r.y); !f) return f;
    if (auto f = read_f32(obj, "w", r.w); !f) return f;
    if (auto f = read_f32(obj, "h", r.h); !f) return f;
    if (auto f = read_f32(obj, "scale", r.scale); !f) return f;
    return read_bool_or(obj, "integer", r.integer);
  };
  return under(members(), "world");
}

Read read_layout(const Value& v, FrameLayout& layout) {
  if (!v.is_object()) return fault("", "deve ser um objeto");
  const Object& obj = v.as_object();
  if (auto r = read_f32(obj, "uiScale", layout.ui_scale); !r) return r;
  // The layout itself is optional, but once given it has to contain a world rectangle.
  return read_world_rect(member(obj, "world"), layout.world);
}

Read read_ui(const Value& v, UiLayer& ui) {
  if (!v.is_object()) return fault("", "deve ser um objeto");
  const Object& obj = v.as_object();
  if (auto r = read_f32(obj, "width", ui.width); !r) return r;
  if (auto r = read_f32(obj, "height", ui.height); !r) return r;
  // An interface layer needs its commands, while the backdrop may be missing and then stays empty.
  if (auto r = read_commands(member(obj, "commands"), "commands", ui.commands, true); !r) return r;
  return read_commands(member(obj, "backdrop"), "backdrop", ui.backdrop, false);
}

Read read_lightmap(const Value& v, Lightmap& light) {
  if (!v.is_object()) return fault("", "deve ser um objeto");
  const Object& obj = v.as_object();
  if (auto r = read_u32(obj, "width", light.width); !r) return r;
  if (auto r = read_u32(obj, "height", light.height); !r) return r;
  const Value* pixels = member(obj, "pixels");
  if (pixels == nullptr) return fault("pixels", "ausente");
  if (!pixels->is_array()) return fault("pixels", "deve ser uma lista");
  const Array& items = pixels->as_array();
  // Takes as many entries as the list holds; whether that fits width and height is left to
  // Frame::validate.
  light.pixels.resize(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Value& p = items[i];
    // Checked entry by entry before narrowing to a byte, as 256 would otherwise turn into 0.
    if (p.kind() != Value::Kind::UInt || p.as_uint() > 255) {
      return fault("pixels" + index_text(i), "deve ser um inteiro de 0 a 255");
    }
    light.pixels[i] = static_cast<std::uint8_t>(p.as_uint());
  }
  return {};
}

Read read_values(Value* v, std::string_view key, std::vector<Value>& out, bool move) {
  // Receives the raw result of find rather than of member, because it needs a mutable pointer to
  // move from; hence its own null test.
  if (v == nullptr || v->is_null()) return {};
  if (!v->is_array()) return fault(key, "deve ser uma lista");
  if (move) {
    // Takes over the array instead of copying it, which leaves the script's value without its
    // contents.
    out = std::move(v->as_array());
  } else {
    out = v->as_array();
  }
  return {};
}

template <class T, class Fn>
Read read_optional(const Object& obj, std::string_view key, std::optional<T>& out, Fn&& read) {
  const Value* v = member(obj, key);
  if (v == nullptr) return {};
  // The optional is filled before reading, so it is set even if `read` then faults. When the
  // member is absent it stays empty, and Frame::validate skips its checks.
  out.emplace();
  return under(read(*v, *out), key);
}

// The order of these reads decides which fault is reported when a frame has several.
Read read_into(Value& value, Frame& frame, bool move) {
  if (!value.is_object()) return fault("", "deve ser um objeto");
  Object& obj = value.as_object();
  if (auto r = read_u32(obj, "width", frame.width); !r) return r;
  if (auto r = read_u32(obj, "height", frame.height); !r) return r;
  if (auto r = read_commands(member(obj, "commands"), "commands", frame.commands, true); !r) return r;
  if (auto r = read_commands(member(obj, "overlay"), "overlay", frame.overlay, false); !r) return r;
  if (auto r = read_optional(obj, "lightmap", frame.lightmap, read_lightmap); !r) return r;
  if (auto r = read_string_or(obj, "title", frame.title); !r) return r;
  if (auto r = read_optional(obj, "ui", frame.ui, read_ui); !r) return r;
  if (auto r = read_optional(obj, "layout", frame.layout, read_layout); !r) return r;
  if (auto r = read_string_or(obj, "mode", frame.mode); !r) return r;
  if (auto r = read_bool_or(obj, "textInput", frame.text_input); !r) return r;
  // The entries of requests and world are passed on as they are; just the outer list is checked.
  if (auto r = read_values(obj.find("requests"), "requests", frame.requests, move); !r) return r;
  if (auto r = read_string_opt(obj, "openUrl", frame.open_url); !r) return r;
  if (auto r = read_values(obj.find("world"), "world", frame.world, move); !r) return r;
  if (Value* settings = obj.find("saveSettings"); settings != nullptr && !settings->is_null()) {
    // Accepts a value of whatever kind, without looking inside.
    frame.save_settings = move ? std::move(*settings) : *settings;
  }
  if (auto r = read_bool_or(obj, "quit", frame.quit); !r) return r;
  return read_bool_or(obj, "restart", frame.restart);
}

Result<Frame> finish(const Read& r, Frame&& frame) {
  if (r) return std::move(frame);
  const Fault& f = r.error();
  // Reached when the frame itself is not an object, so there is no member to name.
  if (f.path.empty()) return fail("Frame Lua inválido: " + f.what);
  return fail("Frame Lua inválido: " + f.path + " " + f.what);
}

// ============================================================ validation

bool finite(float v) { return std::isfinite(v); }

// One command's bounds, in the order the messages are owed: uv (or a text's
// scale) before position, size and colour.
Status check_command(const Command& c) {
  if (c.kind == Command::Kind::Sprite || c.kind == Command::Kind::Image) {
    for (float u : c.uv) {
      // NaN fails both comparisons, so it needs the separate finite test. The edges 0 and 1 are
      // allowed.
      if (!finite(u) || u < 0.0f || u > 1.0f) return fail("UV inválida no frame Lua");
    }
  }
  // The scale may be 16 but not 0.
  if (c.kind == Command::Kind::Text && (!finite(c.scale) || c.scale <= 0.0f || c.scale > 16.0f)) {
    return fail("Escala de fonte inválida no frame Lua");
  }
  bool ok = finite(c.x) && finite(c.y);
  // Text has no width or height of its own, so these are tested for the other kinds. Zero is
  // allowed, a negative size is not.
  if (c.kind != Command::Kind::Text) ok = ok && finite(c.w) && finite(c.h) && c.w >= 0.0f && c.h >= 0.0f;
  // The same 0 to 255 range that quad divides by 255 to get vertex colours.
  for (float v : c.color) ok = ok && finite(v) && v >= 0.0f && v <= 255.0f;
  if (!ok) return fail("Comando de desenho inválido no frame Lua");
  return {};
}

Status check_commands(const std::vector<Command>& list) {
  // Stops at the first bad command; its position in the list is not part of the message.
  for (const Command& c : list) {
    if (auto s = check_command(c); !s) return s;
  }
  return {};
}

}  // namespace

Result<Frame> read_frame(Value&& value) {
  Frame frame;
  // The value may be partly emptied even when reading fails: a bad `quit`, for example, is found
  // after requests and world have been moved out.
  const Read r = read_into(value, frame, true);
  return finish(r, std::move(frame));
}

Result<Frame> read_frame(const Value& value) {
  Frame frame;
  // The const_cast relies on read_into not changing the value when `move` is false, so a move
  // added there has to stay behind that flag.
  const Read r = read_into(const_cast<Value&>(value), frame, false);
  return finish(r, std::move(frame));
}

Status Frame::validate() const {
  if (width < 1 || width > 4096 || height < 1 || height > 4096) return fail("Dimensões inválidas no frame Lua");
  if (ui) {
    // Interface sizes may be fractional, above 0 and up to 16384.
    auto good = [](float v) { return finite(v) && v > 0.0f && v <= 16384.0f; };
    if (!good(ui->width) || !good(ui->height)) return fail("Camada de interface inválida no frame Lua");
  }
  if (layout) {
    const WorldRect& r = layout->world;
    // The interface scale may not go below 1, whereas the world scale just has to be above 0, up
    // to 64.
    const bool scale_ok = finite(layout->ui_scale) && layout->ui_scale >= 1.0f && layout->ui_scale <= 16.0f;
    const bool rect_ok = finite(r.x) && finite(r.y) && finite(r.w) && finite(r.h) && r.w > 0.0f && r.h > 0.0f &&
                         finite(r.scale) && r.scale > 0.0f && r.scale <= 64.0f;
    if (!scale_ok || !rect_ok) return fail("Layout inválido no frame Lua");
  }
  // Sizes and layout are checked before the command lists, so a frame with faults in both reports
  // the former.
  if (auto s = check_commands(commands); !s) return s;
  if (auto s = check_commands(overlay); !s) return s;
  if (ui) {
    if (auto s = check_commands(ui->commands); !s) return s;
    if (auto s = check_commands(ui->backdrop); !s) return s;
  }
  if (lightmap) {
    // Four bytes per texel: 64 by 36 needs exactly 9216. The size limits are tested first, which
    // caps the product at 67108864. Drawer::draw uploads the buffer relying on this length.
    if (lightmap->width < 1 || lightmap->width > 4096 || lightmap->height < 1 || lightmap->height > 4096 ||
        lightmap->pixels.size() != std::size_t{lightmap->width} * lightmap->height * 4) {
      return fail("Buffer de luz inválido no frame Lua");
    }
  }
  return {};
}

}  // namespace duskmoor::engine
