/*
 * Wraps OpenSSL's SHA-256 as a single call, an incremental hasher, and a pipeline that copies
 * pieces into a ring of slots for a worker thread to hash. Both threads walk the ring by counters
 * that only grow, which keeps the pieces in order. Stopping lets the worker drain the ring before
 * the caller takes the digest from the shared hasher.
 */
#include "protocol/digest.hpp"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

namespace duskmoor::protocol {

Digest sha256(std::span<const std::uint8_t> bytes) {
  Digest out{};
  SHA256(bytes.data(), bytes.size(), out.data());
  return out;
}

Sha256::Sha256() {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  // A context that cannot be initialised is freed and stored as null, which ok() reports and
  // update ignores.
  if (ctx != nullptr && EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) != 1) {
    EVP_MD_CTX_free(ctx);
    ctx = nullptr;
  }
  ctx_ = ctx;
}

Sha256::~Sha256() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_)); }

void Sha256::update(std::span<const std::uint8_t> bytes) {
  if (ctx_ == nullptr || bytes.empty()) return;
  // A failed update drops the context, so ok() turns false and finish gives an all-zero array.
  if (EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(ctx_), bytes.data(), bytes.size()) != 1) {
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_));
    ctx_ = nullptr;
  }
}

Digest Sha256::finish() {
  Digest out{};
  unsigned size = 0;
  if (ctx_ == nullptr || EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(ctx_), out.data(), &size) != 1 ||
      size != out.size()) {
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_));
    ctx_ = nullptr;
  }
  return out;
}

// The worker hashes slot after slot in the order they were filled; the
// caller fills the next free one. A slot belongs to the caller until
// `produced` moves past it and to the worker until `consumed` does.
struct Sha256Pipeline::Shared {
  static constexpr std::size_t SLOTS = 3;
  struct Slot {
    std::unique_ptr<std::uint8_t[]> data;
    std::size_t size = 0;
  };

  Sha256 hasher;
  std::size_t piece_limit = 0;
  std::array<Slot, SLOTS> slots;
  std::mutex mutex;
  std::condition_variable filled;
  std::condition_variable emptied;
  std::size_t produced = 0;
  std::size_t consumed = 0;
  bool closing = false;
  std::thread worker;

  void work() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      // The counters are not wrapped; the slot is the counter modulo SLOTS. With consumed 2 and
      // produced 4, slots 2 and 0 are waiting.
      filled.wait(lock, [this] { return consumed < produced || closing; });
      if (consumed == produced) return;  // closing, and nothing left
      const Slot& slot = slots[consumed % SLOTS];
      lock.unlock();
      hasher.update({slot.data.get(), slot.size});
      lock.lock();
      ++consumed;
      emptied.notify_one();
    }
  }

  void stop() {
    // Both finish and the destructor come here; once joined, the thread is no longer joinable and
    // a second call returns at once.
    if (!worker.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(mutex);
      closing = true;
    }
    filled.notify_one();
    worker.join();
  }
};

Sha256Pipeline::Sha256Pipeline(std::size_t piece_limit) : shared_(new Shared) {
  Shared& s = *shared_;
  // Without a worker, update hashes directly and never enters its loop, whose step would be zero
  // for a zero limit.
  if (!s.hasher.ok() || piece_limit == 0) return;
  s.piece_limit = piece_limit;
  for (auto& slot : s.slots) slot.data.reset(new std::uint8_t[piece_limit]);
  try {
    s.worker = std::thread([&s] { s.work(); });
  } catch (const std::system_error&) {
    // No second thread: update hashes on the caller's thread instead.
  }
}

Sha256Pipeline::~Sha256Pipeline() { shared_->stop(); }

bool Sha256Pipeline::ok() const { return shared_->hasher.ok(); }

void Sha256Pipeline::update(std::span<const std::uint8_t> bytes) {
  Shared& s = *shared_;
  if (!s.worker.joinable()) {
    s.hasher.update(bytes);
    return;
  }
  // A piece longer than promised is handed over in several.
  for (std::size_t at = 0; at < bytes.size(); at += s.piece_limit) {
    const auto piece = bytes.subspan(at, std::min(s.piece_limit, bytes.size() - at));
    std::unique_lock<std::mutex> lock(s.mutex);
    // Blocks while all slots are full: produced 5 and consumed 2 differ by 3, so the caller sleeps
    // until consumed reaches 3.
    s.emptied.wait(lock, [&s] { return s.produced - s.consumed < Shared::SLOTS; });
    Shared::Slot& slot = s.slots[s.produced % Shared::SLOTS];
    lock.unlock();
    std::memcpy(slot.data.get(), piece.data(), piece.size());
    slot.size = piece.size();
    lock.lock();
    // Counted only after the copy, since the worker may read the slot as soon as produced moves
    // past it.
    ++s.produced;
    lock.unlock();
    s.filled.notify_one();
  }
}

Digest Sha256Pipeline::finish() {
  shared_->stop();
  return shared_->hasher.finish();
}

}  // namespace duskmoor::protocol
