/*
 * Hides the concrete Updater behind the UpdaterPort interface: the adapter owns the started
 * Updater and forwards each call to it unchanged, so destroying the port runs the Updater's
 * destructor, which stops the worker and waits for it.
 */
#include "engine/update/port.hpp"

#include "engine/update/updater.hpp"

namespace duskmoor::engine::update {

namespace {

class UpdaterAdapter final : public UpdaterPort {
 public:
  explicit UpdaterAdapter(Updater updater) : updater_(std::move(updater)) {}
  void authorize(std::string token) override { updater_.authorize(std::move(token)); }
  void clear_authorization() override { updater_.clear_authorization(); }
  std::optional<Value> poll() override { return updater_.poll(); }

 private:
  Updater updater_;
};

}  // namespace

std::unique_ptr<UpdaterPort> make_updater_port(const std::filesystem::path& project, const std::string& login_url) {
  return std::make_unique<UpdaterAdapter>(Updater::start(project, login_url));
}

}  // namespace duskmoor::engine::update
