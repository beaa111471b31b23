/*
 * Decodes PNG bytes, from memory or from a file, into tightly packed RGBA pixels. The header is
 * read and its dimensions are checked against the memory limit before the pixel buffer is
 * allocated, so an oversized image is refused without reserving space for it.
 */
#include "engine/image.hpp"

#include <spng.h>

#include <memory>
#include <string>

#include "engine/file_io.hpp"

namespace duskmoor::engine {

namespace {

struct ContextDeleter {
  void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};

Error decoder_error(int err) { return fail(std::string("PNG inválido: ") + spng_strerror(err)); }

}  // namespace

Result<Image> Image::decode(std::string_view png) {
  std::unique_ptr<spng_ctx, ContextDeleter> ctx(spng_ctx_new(0));
  if (!ctx) return fail("PNG inválido: memória insuficiente para o decodificador");
  // Ancillary chunks are cached by the decoder: bound them too.
  spng_set_chunk_limits(ctx.get(), PNG_MEMORY_LIMIT, PNG_MEMORY_LIMIT);
  // A checksum mismatch fails the decode in critical and ancillary chunks alike.
  spng_set_crc_action(ctx.get(), SPNG_CRC_ERROR, SPNG_CRC_ERROR);
  // The decoder reads straight from the caller's buffer, so `png` must stay alive until decoding
  // ends.
  if (int err = spng_set_png_buffer(ctx.get(), png.data(), png.size())) return decoder_error(err);
  spng_ihdr ihdr{};
  if (int err = spng_get_ihdr(ctx.get(), &ihdr)) return decoder_error(err);

  std::uint64_t bytes = 0;
  // Multiplied in 64 bits with overflow checks. 4096 x 4096 x 4 is exactly 64 MiB and still passes
  // the limit below; one more column does not.
  if (__builtin_mul_overflow(std::uint64_t{ihdr.width}, std::uint64_t{ihdr.height}, &bytes) ||
      __builtin_mul_overflow(bytes, std::uint64_t{4}, &bytes) || bytes > SIZE_MAX) {
    return fail("PNG grande demais");
  }
  if (bytes > PNG_MEMORY_LIMIT) return fail("PNG inválido: limite de memória do decodificador (64 MiB) excedido");

  std::size_t size = 0;
  if (int err = spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size)) return decoder_error(err);
  // The decoder's own size must agree with the checked one, since it sizes the buffer.
  if (size != bytes) return fail("PNG grande demais");
  Image image;
  image.width = ihdr.width;
  image.height = ihdr.height;
  image.pixels.resize(size);
  // RGBA8 output expands palette, low depths and tRNS and reduces 16-bit
  // channels, which is every conversion the game's images need.
  if (int err = spng_decode_image(ctx.get(), image.pixels.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS)) {
    return decoder_error(err);
  }
  return image;
}

Result<Image> Image::load(const std::filesystem::path& path) {
  auto bytes = read_file(path);
  if (!bytes) return fail(path.string() + ": " + bytes.message());
  return decode(*bytes);
}

}  // namespace duskmoor::engine
