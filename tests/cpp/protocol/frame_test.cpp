/*
 * Pins the frame wire format in both directions: a two-byte length, low byte first, then a payload
 * that starts with the message index. The encode and decode tests check results and exact bytes,
 * while the FrameDecoder tests push raw bytes in and take payloads back, through drain() where no
 * error is expected. Error texts are compared literally, so rewording one breaks these tests.
 */
#include <gtest/gtest.h>

#include "helpers.hpp"
#include "protocol/frame.hpp"

namespace duskmoor::protocol {
namespace {

using testing::bytes;
using testing::operator+;

TEST(Frame, EncodeWritesTheLengthPrefix) {
  auto ping = encode_frame(Ping{300});
  ASSERT_TRUE(ping.ok());
  // The length 3 counts the index byte 0x08 and the two varint bytes, not the prefix itself. The
  // varint holds 7 bits per byte, low group first: 0xAC gives 44, 0x02 gives 2 * 128, together
  // 300.
  EXPECT_EQ(*ping, bytes({0x03, 0x00, 0x08, 0xAC, 0x02}));

  // GameCommand: index byte + 3-byte length + N bytes.
  auto largest = encode_frame(GameCommand{Bytes(65535 - 4, 7)});
  ASSERT_TRUE(largest.ok());
  EXPECT_EQ(largest->size(), 65537u);
  EXPECT_EQ((*largest)[0], 0xFF);
  EXPECT_EQ((*largest)[1], 0xFF);

  // One byte more than the largest case: 65532 bytes of data plus 4 of overhead make 65536, which
  // a 16-bit prefix cannot hold.
  auto too_large = encode_frame(GameCommand{Bytes(65536 - 4, 7)});
  ASSERT_FALSE(too_large.ok());
  EXPECT_EQ(too_large.error(), ProtocolError::frame_too_large(65536, 65535));
  EXPECT_EQ(too_large.message(), "frame de 65536 bytes excede o limite de 65535");
}

TEST(Frame, ErrorDisplayTexts) {
  EXPECT_EQ(ProtocolError::empty_frame().display(), "frame vazio");
  EXPECT_EQ(ProtocolError::invalid_payload("x").display(), "payload inválido: x");
  EXPECT_EQ(ProtocolError::encode_failed("y").display(), "falha ao codificar: y");
  EXPECT_EQ(ProtocolError::invalid_message("delta de estado não é objeto").display(),
            "mensagem inválida: delta de estado não é objeto");
}

TEST(Frame, DecodeRefusesTrailingBytesAndBadPayloads) {
  auto pong = decode(bytes({0x10, 0x2A}));
  ASSERT_TRUE(pong.ok());
  EXPECT_EQ(std::get<Pong>(*pong).counter, 42u);

  auto extra = decode(bytes({0x10, 0x2A, 0x00}));
  ASSERT_FALSE(extra.ok());
  EXPECT_EQ(extra.error().kind(), ProtocolError::Kind::InvalidPayload);
  EXPECT_EQ(extra.message(), "payload inválido: bytes extras no frame");

  // Index 0x11 is accepted, but its message has fields and no bytes follow. Index 0x09 below is
  // complete as a single byte.
  EXPECT_EQ(decode(bytes({0x11})).message(), "payload inválido: a mensagem termina no meio de um valor");
  auto back = decode_client(bytes({0x09}));
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->index(), 9u);
}

std::vector<Bytes> drain(FrameDecoder& d) {
  std::vector<Bytes> out;
  for (;;) {
    auto f = d.next_frame();
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function returns
    // one. An error must also end the loop: a refused prefix stays buffered, so asking again would
    // fail forever.
    EXPECT_TRUE(f.ok()) << f.message();
    if (!f.ok() || !f->has_value()) return out;
    out.push_back(**f);
  }
}

TEST(FrameDecoder, WaitsForWholeFrames) {
  FrameDecoder d;
  d.push(bytes({0x05, 0x00, 1, 2, 3}));
  EXPECT_TRUE(drain(d).empty());
  d.push(bytes({4, 5}));
  EXPECT_EQ(drain(d), std::vector<Bytes>{bytes({1, 2, 3, 4, 5})});
  EXPECT_EQ(d.buffered(), 0u);

  // Two whole frames and the first half of a third prefix arrive in one push; the lone 0x03 has to
  // stay buffered.
  d.push(bytes({0x01, 0x00, 0x09, 0x02, 0x00, 0x10, 0x2A, 0x03}));
  EXPECT_EQ(drain(d), (std::vector<Bytes>{bytes({0x09}), bytes({0x10, 0x2A})}));
  EXPECT_EQ(d.buffered(), 1u);
}

TEST(FrameDecoder, ByteByByteEqualsWhole) {
  Bytes stream;
  for (int i = 1; i <= 40; ++i) stream = stream + bytes({i, 0}) + Bytes(static_cast<std::size_t>(i), static_cast<std::uint8_t>(i));
  FrameDecoder whole;
  whole.push(stream);
  const auto expected = drain(whole);
  EXPECT_EQ(expected.size(), 40u);
  FrameDecoder split;
  std::vector<Bytes> got;
  for (std::uint8_t b : stream) {
    split.push(std::span<const std::uint8_t>(&b, 1));
    for (auto& f : drain(split)) got.push_back(std::move(f));
  }
  EXPECT_EQ(got, expected);
}

TEST(FrameDecoder, BadPrefixesFailAtOnceAndKeepTheBuffer) {
  FrameDecoder empty;
  empty.push(bytes({0x00, 0x00}));
  auto e = empty.next_frame();
  ASSERT_FALSE(e.ok());
  EXPECT_EQ(e.message(), "frame vazio");
  EXPECT_EQ(empty.buffered(), 2u);

  FrameDecoder small(100);
  small.push(bytes({101, 0x00}));
  auto big = small.next_frame();
  ASSERT_FALSE(big.ok());
  EXPECT_EQ(big.error(), ProtocolError::frame_too_large(101, 100));
  EXPECT_EQ(small.buffered(), 2u);

  FrameDecoder capped(1u << 20);
  EXPECT_EQ(capped.limit(), 65535u);
  // The refused prefix is still at the front, so ten more bytes do not let the decoder move past
  // it.
  small.push(Bytes(10, 0));
  EXPECT_FALSE(small.next_frame().ok());
}

}  // namespace
}  // namespace duskmoor::protocol
