#include "engine/game.hpp"

#include <iostream>

#include "engine/settings.hpp"
#include "runtime.hpp"

namespace duskmoor::engine {

// Until the window and the main loop exist, a session builds the script
// runtime (which loads every embedded module's registry and core.catalog) and
// reads the settings, then ends with a clear note.
Result<bool> run_game(const std::filesystem::path& project, bool offline, const std::optional<std::string>& login_url) {
  (void)offline;
  (void)login_url;
  auto core = runtime::Core::create();
  if (!core) return core.error();
  const Value stored = settings::load();
  std::cerr << "Duskmoor: núcleo de scripts pronto (pasta do projeto: " << project.string()
            << (stored.is_object() ? ", configurações carregadas" : "")
            << "); a janela do jogo ainda não existe nesta versão.\n";
  return false;
}

}  // namespace duskmoor::engine
