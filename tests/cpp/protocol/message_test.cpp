/*
 * Pins the byte layout of client and server messages by comparing encoder output with literal
 * bytes and by feeding hand-written payloads to the decoders. A message is its variant index as a
 * varint followed by its fields in order; varints carry seven bits per byte, low group first, and
 * texts and byte strings have their length in front. Decoding gives either the message plus the
 * count of unread bytes, or an error whose exact text is compared. The position of a type inside
 * the variant is therefore part of the protocol, and moving an alternative changes these bytes.
 */
#include <gtest/gtest.h>

#include "helpers.hpp"
#include "protocol/message.hpp"

namespace duskmoor::protocol {
namespace {

using testing::bytes;
using testing::operator+;

Bytes encoded(const ClientMessage& m) {
  Bytes out;
  encode_message(m, out);
  return out;
}

TEST(Message, ClientEncodingIsByteExact) {
  // Only the hash and the ticket are set here; the 0x04 and the 21-byte client text in the
  // expected bytes come from Hello's own defaults, so changing those breaks this test.
  Hello hello;
  for (std::size_t i = 0; i < 32; ++i) hello.map_hash[i] = static_cast<std::uint8_t>(i + 100);
  hello.ticket = "tíquete";
  Bytes hash(hello.map_hash.begin(), hello.map_hash.end());

  // Ping{300} shows the varint form: the low seven bits are 0x2C, sent as 0xAC because more
  // follows, and then 300 >> 7 = 2. The two Input fields are single raw bytes instead, so -1 is
  // 0xFF. In Hello the 32 hash bytes have no length in front, while the ticket's length is 8
  // because í takes two bytes.
  struct Case {
    ClientMessage message;
    Bytes expected;
  } cases[] = {
      {Logout{}, bytes({0x09})},
      {Ping{300}, bytes({0x08, 0xAC, 0x02})},
      {Input{-1, 1}, bytes({0x0A, 0xFF, 0x01})},
      {GameCommand{bytes({1, 2, 3})}, bytes({0x0B, 0x03, 1, 2, 3})},
      {hello, bytes({0x00, 0x04, 0x15}) + bytes("duskmoor-native 0.1.0") + hash + bytes({0x08}) + bytes("tíquete")},
      {Client1{7}, bytes({0x01, 0x07})},
      {Client2{}, bytes({0x02})},
      {Client4{0xFFFFFFFF}, bytes({0x04, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F})},
      {Client6{65535, 128, 3}, bytes({0x06, 0xFF, 0xFF, 0x03, 0x80, 0x01, 0x03})},
      {Client7{"é"}, bytes({0x07, 0x02, 0xC3, 0xA9})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encoded(c.message), c.expected) << "variant " << c.message.index();
  }
}

TEST(Message, ServerPayloadsDecode) {
  auto pong = decode_server_message(bytes({0x10, 0x2A}));
  ASSERT_TRUE(pong.ok()) << pong.message();
  EXPECT_EQ(std::get<Pong>(pong->message).counter, 42u);
  EXPECT_EQ(pong->remaining, 0u);

  auto state = decode_server_message(bytes({0x11, 0x00}));
  ASSERT_TRUE(state.ok());
  EXPECT_TRUE(std::get<State>(state->message).state.empty());

  auto dropped = decode_server_message(bytes({0x0F}));
  ASSERT_TRUE(dropped.ok());
  EXPECT_EQ(dropped->message.index(), 15u);

  // 128 takes two varint bytes (0x80 0x01) and 65535 takes three; the final 0xEE belongs to no
  // field and is what remaining counts.
  auto welcome = decode_server_message(bytes({0x00, 0x07, 0x80, 0x01, 0xFF, 0xFF, 0x03, 0xEE}));
  ASSERT_TRUE(welcome.ok()) << welcome.message();
  EXPECT_EQ(std::get<Welcome>(welcome->message), (Welcome{7, 128, 65535}));
  EXPECT_EQ(welcome->remaining, 1u);  // reported, not refused, at this level

  auto close = decode_server_message(bytes({0x01, 0x06, 0x03}) + bytes("fim"));
  ASSERT_TRUE(close.ok());
  EXPECT_EQ(std::get<Close>(close->message).reason.index, 6u);
  EXPECT_EQ(std::get<Close>(close->message).message, "fim");

  auto optional = decode_server_message(bytes({0x0A, 0x01, 0x05}));
  ASSERT_TRUE(optional.ok());
  EXPECT_EQ(std::get<Server10>(optional->message).f0, std::optional<std::uint32_t>(5));
}

// Every server variant survives encode -> decode, with fields at their widest.
TEST(Message, EveryServerVariantRoundTrips) {
  const std::uint64_t u64 = 0xFFFFFFFFFFFFFFFFull;
  Skills skills;
  for (std::size_t i = 0; i < skills.size(); ++i) skills[i] = Skill{static_cast<std::uint16_t>(i * 1000), 99};
  const std::vector<MapTile> tiles = {MapTile{1, 65535, 7, {0, 0xFFFFFFFF}}, MapTile{}};
  // Listed in variant order, index 0 to 17, so a new alternative needs its own row here. The enum
  // values 6, 7 and 5 in Close, Server6 and Server11 are the highest accepted ones; the next value
  // up is refused in MalformedPayloadsFailWithTheirText.
  const ServerMessage all[] = {
      Welcome{0xFFFFFFFF, u64, 65535},
      Close{{6}, "até logo"},
      Server2{1, 2, 3, tiles},
      Server3{tiles},
      Server4{9, "a", "b", 4, 5, 6, {7}, 8, 65535},
      Server5{1, 2, 3, 4, 5, 6, 7, 8},
      Server6{1, {7}},
      Server7{1},
      Server8{1, 255},
      Server9{1, u64, 2, 3, 4, 5, 6, 7, 8, 9, skills},
      Server10{std::nullopt},
      Server11{{5}, "x"},
      Server12{1, "", "ü"},
      Server13{1, 2, 3, 4, "t"},
      Server14{1, 2, 3, 4},
      Server15{},
      Pong{0},
      State{bytes({0, 0x80})},
  };
  for (const auto& m : all) {
    Bytes out;
    encode_message(m, out);
    auto back = decode_server_message(out);
    ASSERT_TRUE(back.ok()) << m.index() << ": " << back.message();
    EXPECT_EQ(back->message, m) << m.index();
    EXPECT_EQ(back->remaining, 0u);
  }
}

TEST(Message, ClientDecodingMirrorsEncoding) {
  const ClientMessage m = Input{1, -1};
  auto back = decode_client_message(encoded(m));
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->message, m);
  // 0x0C is one past GameCommand, the last client index.
  EXPECT_EQ(decode_client_message(bytes({0x0C})).message(), "índice de mensagem desconhecido: 12");
}

TEST(Message, MalformedPayloadsFailWithTheirText) {
  const char* truncated = "a mensagem termina no meio de um valor";
  // The width of a varint is enforced at its last allowed byte: a 16-bit value has two bits left
  // for byte three, so 0x03 passes and 0x04 does not; a 32-bit value has four bits left for byte
  // five, and a 64-bit one a single bit for byte ten. A continuation bit on that last byte is
  // refused as well, even when only zeros follow, as in 0xFF 0xFF 0x83 0x00.
  struct Case {
    Bytes payload;
    const char* message;
  } cases[] = {
      {bytes({}), truncated},
      {bytes({0x11}), truncated},
      {bytes({0x11, 0x05, 1, 2}), truncated},
      {bytes({0x11, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}), truncated},  // a 4 GiB length in a tiny payload
      {bytes({0x10, 0x80}), truncated},                          // varint cut off
      {bytes({0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}), truncated},  // four billion tiles announced, none there
      {bytes({0x01, 0x07, 0x00}), "enumeração fora da faixa: 7 (máximo 6)"},
      {bytes({0x06, 0x00, 0x08}), "enumeração fora da faixa: 8 (máximo 7)"},
      {bytes({0x0B, 0x06, 0x00}), "enumeração fora da faixa: 6 (máximo 5)"},
      {bytes({0x0A, 0x02}), "marcador de opcional inválido: 2"},
      // State is index 17 (0x11); 0x12 is the first invalid index.
      {bytes({0x12, 0x00}), "índice de mensagem desconhecido: 18"},
      {bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x0F}), "índice de mensagem desconhecido: 4294967295"},
      {bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x10}), "varint inválido para inteiro de 32 bits"},
      {bytes({0x0E, 0xFF, 0xFF, 0x04}), "varint inválido para inteiro de 16 bits"},
      {bytes({0x0E, 0xFF, 0xFF, 0x83, 0x00}), "varint inválido para inteiro de 16 bits"},
      {bytes({0x10, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00}), "varint inválido para inteiro de 32 bits"},
      {bytes({0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x00}),
       "varint inválido para inteiro de 64 bits"},
      {bytes({0x01, 0x00, 0x01, 0xFF}), "texto não é UTF-8 válido"},
      {bytes({0x01, 0x00, 0x03, 0xED, 0xA0, 0x80}), "texto não é UTF-8 válido"},  // a surrogate
  };
  for (const auto& c : cases) {
    auto r = decode_server_message(c.payload);
    ASSERT_FALSE(r.ok()) << c.message;
    EXPECT_EQ(r.message(), c.message);
  }
}

TEST(Message, VarintWidthLimitsAcceptTheirMaximum) {
  auto u16 = decode_server_message(bytes({0x0E, 0xFF, 0xFF, 0x03, 0x00, 0x00, 0x00}));
  ASSERT_TRUE(u16.ok()) << u16.message();
  EXPECT_EQ(std::get<Server14>(u16->message).f0, 65535);
  auto u64 = decode_server_message(bytes({0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00}));
  ASSERT_TRUE(u64.ok()) << u64.message();
  EXPECT_EQ(std::get<Welcome>(u64->message).f1, 0xFFFFFFFFFFFFFFFFull);
  // Padded (non-minimal) forms within the width are accepted.
  auto padded = decode_server_message(bytes({0x10, 0x80, 0x00}));
  ASSERT_TRUE(padded.ok());
  EXPECT_EQ(std::get<Pong>(padded->message).counter, 0u);
}

}  // namespace
}  // namespace duskmoor::protocol
