/*
 * Installs a staged release through apply_pending and starts the program again through relaunch,
 * before the game or after it. Without a key both functions return at once, so even the restart is
 * skipped. Failures are written to `err` and go no further.
 */
#include "engine/update/startup.hpp"

#include "engine/update/apply.hpp"

namespace duskmoor::engine::update {

bool install_at_start(const StartUp& s, std::ostream& err) {
  if (!s.key) return false;
  cleanup_old(s.project);
  auto applied = apply_pending(s.project, *s.key);
  if (!applied) {
    err << "atualização: falhou e foi revertida: " << applied.message() << '\n';
    return false;
  }
  if (*applied == ApplyOutcome::Nothing) return false;
  if (!s.executable) {
    err << "atualização: aplicada, mas não foi possível reabrir: caminho do executável desconhecido\n";
  } else if (auto launched = relaunch(*s.executable, s.args); !launched) {
    err << "atualização: aplicada, mas não foi possível reabrir: " << launched.message() << '\n';
  }
  return true;
}

void install_after_restart(const StartUp& s, std::ostream& err) {
  if (!s.key) return;
  // Unlike at start-up, a failed install does not return here: a restart was asked for, so the
  // relaunch still follows.
  if (auto applied = apply_pending(s.project, *s.key); !applied) {
    err << "atualização: falhou e foi revertida: " << applied.message() << '\n';
  }
  if (!s.executable) return;
  if (auto launched = relaunch(*s.executable, s.args); !launched) {
    err << "atualização: não foi possível reabrir o cliente: " << launched.message() << '\n';
  }
}

}  // namespace duskmoor::engine::update
