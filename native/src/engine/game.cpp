#include "engine/game.hpp"

#include <SDL3/SDL.h>

#include <chrono>
#include <clocale>
#include <iostream>
#include <thread>

#include "engine/app.hpp"
#include "engine/assets.hpp"
#include "engine/draw.hpp"
#include "engine/gfx.hpp"
#include "engine/input.hpp"
#include "engine/loop_rules.hpp"
#include "engine/sdl_input.hpp"
#include "engine/services.hpp"
#include "engine/settings.hpp"
#include "protocol/state.hpp"
#include "runtime.hpp"

// The game session: set-up, one loop iteration per displayed frame, and the
// release of everything in reverse order. Only this thread touches SDL, the
// renderer and the interpreter; the worker services are reached through the
// non-blocking ports of services.hpp.

namespace duskmoor::engine {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto FRAME_BUDGET = std::chrono::nanoseconds(16'666'667);
// The interpreter's garbage is collected once a frame is on screen, in a
// slice of about this much (a single step of the collector may run over),
// instead of inside the steps: left to itself the collector finished its
// cycles in bursts that made one walking frame in a hundred 15 to 50 ms.
// A game frame leaves well under half a millisecond of garbage work.
constexpr auto IDLE_COLLECTION_SLICE = std::chrono::milliseconds(2);

Result<Assets> load_assets(const fs::path& project) {
  std::error_code ec;
  if (fs::is_regular_file(project / ATLAS_IMAGE_PATH, ec)) return Assets::load(project);
  return Assets::load_embedded();
}

Value load_record(const Assets& assets, bool offline) {
  Object o;
  o.set("map", assets.map);
  o.set("entities", assets.entities);
  o.set("catalog", assets.catalog);
  o.set("offline", Value(offline));
  o.set("font", assets.font.metrics());
  o.set("uiImages", assets.image_sizes());
  Value stored = settings::load();
  if (stored.is_object()) o.set("settings", std::move(stored));
  return Value(std::move(o));
}

// The whole session after set-up. Declaration order is creation order, so
// leaving the function releases in reverse: textures, renderer, window,
// SDL, world link, current frame, App (with the runtime), assets, services.
class Session {
 public:
  Result<bool> run(const fs::path& project, bool offline, Services services, const SessionHooks& hooks);

 private:
  Status iteration(bool& leave, bool& restart);
  void send_requests();
  void save_pending_settings();
  void open_pages();
  Status deliver(Value record);
  Status deliver_responses();
  Status deliver_update_progress();
  Status deliver_world_events();
  Status drain_events(InputContext& context, bool& quit);
  Status step(double elapsed_ms, const InputContext& context);
  void run_world_operations();
  Status follow_frame();
  Status draw();
  void pace(Clock::time_point iteration_start) const;

  Services services_;
  std::optional<Assets> assets_;
  MapHash map_hash_{};
  std::unique_ptr<App> app_;
  Frame frame_;
  std::unique_ptr<WorldLinkPort> link_;

  std::unique_ptr<SdlVideo> video_;
  WindowPtr window_;
  RendererPtr renderer_;
  bool vsync_ = false;
  TexturePtr atlas_texture_;
  TexturePtr font_texture_;
  std::vector<TexturePtr> image_textures_;
  TexturePtr light_;
  Textures textures_;
  Drawer drawer_;

  Clock::time_point frame_start_;
  InputState input_;
  bool text_input_on_ = false;
  std::string title_;
};

Result<bool> Session::run(const fs::path& project, bool offline, Services services, const SessionHooks& hooks) {
  services_ = std::move(services);

  auto assets = load_assets(project);
  if (!assets) return assets.error();
  assets_.emplace(std::move(*assets));
  map_hash_ = protocol::map_hash(assets_->map);

  auto core = runtime::Core::create();
  if (!core) return core.error();
  if (hooks.prepare_runtime) {
    if (auto s = hooks.prepare_runtime(**core); !s) return s.error();
  }
  app_ = std::make_unique<App>(std::move(*core), hooks.app_module);
  auto first = app_->call("load", load_record(*assets_, offline));
  if (!first) return first.error();
  frame_ = std::move(*first);
  // After the load, whose garbage the interpreter's own collector takes.
  app_->core().set_collector(runtime::Core::Collector::Idle);

  auto video = SdlVideo::start();
  if (!video) return video.error();
  video_ = std::move(*video);
  window_.reset(SDL_CreateWindow("Duskmoor", 960, 704,
                                 SDL_WINDOW_RESIZABLE | SDL_WINDOW_MAXIMIZED | SDL_WINDOW_HIGH_PIXEL_DENSITY));
  if (!window_) return sdl_error("Não foi possível criar a janela");
  SDL_SetWindowPosition(window_.get(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
  SDL_SetWindowMinimumSize(window_.get(), 320, 240);
  renderer_.reset(SDL_CreateRenderer(window_.get(), nullptr));
  if (!renderer_) return sdl_error("Não foi possível criar o renderizador");
  vsync_ = SDL_SetRenderVSync(renderer_.get(), 1);

  auto atlas = make_texture(renderer_.get(), assets_->atlas.width, assets_->atlas.height,
                            assets_->atlas.pixels.data(), SDL_SCALEMODE_NEAREST, SDL_TEXTUREACCESS_STATIC);
  if (!atlas) return atlas.error();
  atlas_texture_ = std::move(*atlas);
  auto font = make_texture(renderer_.get(), assets_->font.width(), assets_->font.height(),
                           assets_->font.pixels().data(), SDL_SCALEMODE_LINEAR, SDL_TEXTUREACCESS_STATIC);
  if (!font) return font.error();
  font_texture_ = std::move(*font);
  for (const auto& [name, image] : assets_->ui_images) {
    auto texture = make_texture(renderer_.get(), image.width, image.height, image.pixels.data(),
                                SDL_SCALEMODE_NEAREST, SDL_TEXTUREACCESS_STATIC);
    if (!texture) return texture.error();
    textures_.images.push_back(texture->get());
    textures_.image_names.push_back(name);
    image_textures_.push_back(std::move(*texture));
  }
  textures_.atlas = atlas_texture_.get();
  textures_.font = font_texture_.get();
  textures_.font_atlas = &assets_->font;

  frame_start_ = Clock::now();
  bool restart = false;
  for (bool leave = false; !leave;) {
    if (auto s = iteration(leave, restart); !s) return s.error();
  }
  save_pending_settings();
  return restart;
}

// ---- one iteration -----------------------------------------------------
// The order is the application's contract: what earlier frames asked for
// goes out first, everything that arrived since comes in before `step`, and
// the world operations of the stepped frame leave before it is drawn.

Status Session::iteration(bool& leave, bool& restart) {
  const auto now = Clock::now();
  const double elapsed_ms = std::chrono::duration<double, std::milli>(now - frame_start_).count();
  send_requests();
  save_pending_settings();
  open_pages();
  frame_start_ = now;

  if (auto s = deliver_responses(); !s) return s;
  if (auto s = deliver_update_progress(); !s) return s;
  if (auto s = deliver_world_events(); !s) return s;
  bool quit = false;
  InputContext context;
  if (auto s = drain_events(context, quit); !s) return s;
  // A quit event wins over whatever the frames asked for; otherwise the
  // frame current after the drain decides.
  if (quit || frame_.quit || frame_.restart) {
    leave = true;
    restart = !quit && frame_.restart;
    return {};
  }

  if (auto s = step(elapsed_ms, context); !s) return s;
  run_world_operations();
  if (auto s = follow_frame(); !s) return s;
  if (auto s = draw(); !s) return s;
  app_->core().collect_idle(Clock::now() + IDLE_COLLECTION_SLICE);
  pace(now);
  return {};
}

// Requests go out in the order the frames asked for them. Logging out
// clears the updater's authorization before the request leaves, so no
// download can start on the session being closed.
void Session::send_requests() {
  for (Value& request : app_->take_requests()) {
    if (clears_authorization(request) && services_.updater) services_.updater->clear_authorization();
    if (services_.http) services_.http->send(std::move(request));
  }
}

// Only the last settings of all frames since the previous save are pending,
// so several changes in one iteration cost one write.
void Session::save_pending_settings() {
  if (auto pending = app_->take_settings()) settings::save(*pending);
}

// Only the game's own pages open: a script must not be able to send the
// player to any address. A failure to open is not the session's failure.
void Session::open_pages() {
  for (const std::string& url : app_->take_urls()) {
    if (!allowed_page(url)) continue;
    if (auto opened = open_page(url); !opened) {
      std::cerr << "não foi possível abrir o site: " << opened.message() << '\n';
    }
  }
}

// Every input record goes through here: the frame it returns becomes the
// current one, so later records of the same iteration see its mode.
Status Session::deliver(Value record) {
  auto next = app_->call("input", std::move(record));
  if (!next) return next.error();
  frame_ = std::move(*next);
  return {};
}

// A login response carries the token the updater needs for its downloads;
// it is handed over before the application sees the response.
Status Session::deliver_responses() {
  if (!services_.http) return {};
  while (auto response = services_.http->poll()) {
    if (auto token = response_token(*response); token && services_.updater) {
      services_.updater->authorize(*token);
    }
    if (auto s = deliver(std::move(*response)); !s) return s;
  }
  return {};
}

// Progress events supersede one another: only the latest is worth a call.
Status Session::deliver_update_progress() {
  if (!services_.updater) return {};
  std::optional<Value> last;
  while (auto event = services_.updater->poll()) last = std::move(event);
  if (!last) return {};
  return deliver(std::move(*last));
}

// World events go over in one script call per iteration, however many
// arrived. A closed link is dropped only after its last events, the closing
// one included, have been delivered.
Status Session::deliver_world_events() {
  if (!link_) return {};
  Array events;
  bool closed = false;
  while (auto event = link_->poll()) {
    closed = closed || closed_event(*event);
    events.push_back(std::move(*event));
  }
  if (!events.empty()) {
    if (auto s = app_->receive_world(std::move(events)); !s) return s;
  }
  if (closed) link_.reset();
  return {};
}

// Measures the output into `context` before draining the events with it:
// pointer positions of the whole batch map through one placement, the one
// of the frame that was on screen when they happened.
Status Session::drain_events(InputContext& context, bool& quit) {
  int out_w = 0, out_h = 0, win_w = 0, win_h = 0;
  SDL_GetRenderOutputSize(renderer_.get(), &out_w, &out_h);
  SDL_GetWindowSize(window_.get(), &win_w, &win_h);
  context.out_w = static_cast<float>(out_w);
  context.out_h = static_cast<float>(out_h);
  context.win_w = static_cast<float>(win_w);
  context.win_h = static_cast<float>(win_h);
  context.placement = Placement::create(frame_, context.out_w, context.out_h);
  context.ctrl = ctrl_held();

  SDL_Event event;
  Value record;
  while (SDL_PollEvent(&event)) {
    const auto translated = translate_event(event);
    if (!translated) continue;
    const FrameFlags flags{frame_.mode == "game", frame_.text_input};
    switch (map_event(input_, *translated, context, flags, record)) {
      case EventOutcome::Quit: quit = true; return {};
      case EventOutcome::Nothing: break;
      case EventOutcome::Record:
        if (auto s = deliver(std::move(record)); !s) return s;
        break;
    }
  }
  return {};
}

// The step sees the sizes measured before the event drain, the same ones
// the batch's pointer positions were mapped with. Movement is read from the
// keyboard state only while the game has the focus.
Status Session::step(double elapsed_ms, const InputContext& context) {
  const auto out_w = static_cast<std::uint32_t>(std::max(context.out_w, 0.0f));
  const auto out_h = static_cast<std::uint32_t>(std::max(context.out_h, 0.0f));
  const float density = context.win_w != 0.0f ? context.out_w / context.win_w : 1.0f;
  const Intent intent = input_.focused && frame_.mode == "game" ? keyboard_movement() : Intent{};
  auto stepped =
      app_->call("step", step_record(elapsed_ms, intent, out_w, out_h, density, input_, context.placement));
  if (!stepped) return stepped.error();
  frame_ = std::move(*stepped);
  return {};
}

// Right after the step, so a move asked for in this frame leaves before the
// frame is drawn. Operations with no link to carry them are dropped.
void Session::run_world_operations() {
  for (Value& op : app_->take_world()) {
    const Value* kind = op.find("op");
    const std::string_view name = kind != nullptr && kind->is_string() ? kind->as_string() : std::string_view();
    if (name == "connect") {
      // The new link replaces, and so closes, any open one.
      std::unique_ptr<WorldLinkPort> fresh;
      if (services_.connect) fresh = services_.connect(connect_target(op), map_hash_);
      link_ = std::move(fresh);
    } else if (name == "disconnect") {
      link_.reset();
    } else if (link_) {
      link_->send_operation(op);
    }
  }
}

// Window state that follows the frame: text input, title and the light
// texture. Each changes only when the frame differs from what was last set,
// since every call reaches the window system or the GPU.
Status Session::follow_frame() {
  if (frame_.text_input != text_input_on_) {
    if (frame_.text_input) {
      SDL_StartTextInput(window_.get());
    } else {
      SDL_StopTextInput(window_.get());
    }
    text_input_on_ = frame_.text_input;
  }
  if (frame_.title != title_) {
    if (!SDL_SetWindowTitle(window_.get(), frame_.title.c_str())) {
      return sdl_error("Não foi possível mudar o título da janela");
    }
    title_ = frame_.title;
  }
  if (frame_.lightmap) {
    float w = 0, h = 0;
    if (light_) SDL_GetTextureSize(light_.get(), &w, &h);
    if (!light_ || w != static_cast<float>(frame_.lightmap->width) ||
        h != static_cast<float>(frame_.lightmap->height)) {
      light_.reset();
      auto light = make_texture(renderer_.get(), frame_.lightmap->width, frame_.lightmap->height, nullptr,
                                SDL_SCALEMODE_LINEAR, SDL_TEXTUREACCESS_STREAMING, SDL_BLENDMODE_MOD);
      if (!light) return light.error();
      light_ = std::move(*light);
    }
  }
  return {};
}

// Placed again, not with the placement measured before the step: the
// stepped frame may have changed its layout, and the window may have been
// resized meanwhile.
Status Session::draw() {
  int draw_w = 0, draw_h = 0;
  SDL_GetRenderOutputSize(renderer_.get(), &draw_w, &draw_h);
  const Placement drawn = Placement::create(frame_, static_cast<float>(draw_w), static_cast<float>(draw_h));
  return drawer_.present(renderer_.get(), textures_, light_.get(), frame_, drawn);
}

// Without vertical sync nothing else paces the loop; sleeping the rest of
// the budget keeps it near one frame per display refresh.
void Session::pace(Clock::time_point iteration_start) const {
  if (vsync_) return;
  const auto spent = Clock::now() - iteration_start;
  if (spent < FRAME_BUDGET) std::this_thread::sleep_for(FRAME_BUDGET - spent);
}

}  // namespace

// SDL's X11 backend converts window titles through the C library's character
// type locale; in the default "C" locale a title with any non-ASCII letter
// never reaches _NET_WM_NAME, so window managers keep showing the old one.
// Only LC_CTYPE changes (numbers keep the "C" format), and it changes before
// any worker thread starts, since setlocale is not thread-safe.
void use_utf8_character_types() {
  for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8", "UTF-8"}) {
    if (std::setlocale(LC_CTYPE, name) != nullptr) return;
  }
}

Result<bool> run_game(const fs::path& project, bool offline, const std::optional<std::string>& login_url) {
  use_utf8_character_types();
  const std::string url = login_url ? *login_url : std::string(DEFAULT_LOGIN_URL);
  return run_session(project, offline, make_services(project, url), SessionHooks{});
}

Result<bool> run_session(const fs::path& project, bool offline, Services services, const SessionHooks& hooks) {
  // The session is large (textures, frame, assets): keep it off the stack.
  auto session = std::make_unique<Session>();
  return session->run(project, offline, std::move(services), hooks);
}

}  // namespace duskmoor::engine
