#pragma once
// The two message types of the world protocol and their byte encoding.
// ClientMessage goes client -> world server, ServerMessage the other way; the
// alternative's position in each variant is its index on the wire. Both
// directions can be encoded and decoded, so the world server shares this code.
//
// Layout: fields in declaration order, no tags or padding. u8/i8 are one byte;
// u16, u32 and u64 (and every length and count) are LEB128 varints of at most
// 3, 5 and 10 bytes whose last byte may not exceed 3, 15 and 1; texts and byte
// strings are a length and the bytes; optionals a 0/1 marker.
//
// Variants without a name belong to the shared protocol: the client never
// builds the unnamed client ones and drops the unnamed server ones after
// decoding them in full. Their byte layout is fixed here; their meaning is the
// world server's, so their fields are named by position only.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "protocol/result.hpp"
#include "protocol/types.hpp"

namespace duskmoor::protocol {

inline constexpr std::uint16_t PROTOCOL_VERSION = 4;
inline constexpr const char* CLIENT_NAME = "duskmoor-native 0.1.0";

// ---- client -> server -------------------------------------------------------

struct Hello {
  std::uint16_t protocol = PROTOCOL_VERSION;
  std::string client = CLIENT_NAME;
  Hash32 map_hash{};
  std::string ticket;
  DUSKMOOR_FIELDS(protocol, client, map_hash, ticket)
};
struct Client1 {
  std::uint8_t f0 = 0;
  DUSKMOOR_FIELDS(f0)
};
struct Client2 {
  DUSKMOOR_NO_FIELDS
};
struct Client3 {
  std::uint8_t f0 = 0;
  DUSKMOOR_FIELDS(f0)
};
struct Client4 {
  std::uint32_t f0 = 0;
  DUSKMOOR_FIELDS(f0)
};
struct Client5 {
  DUSKMOOR_NO_FIELDS
};
struct Client6 {
  std::uint16_t f0 = 0;
  std::uint16_t f1 = 0;
  std::uint8_t f2 = 0;
  DUSKMOOR_FIELDS(f0, f1, f2)
};
struct Client7 {
  std::string f0;
  DUSKMOOR_FIELDS(f0)
};
struct Ping {
  std::uint32_t counter = 0;
  DUSKMOOR_FIELDS(counter)
};
struct Logout {
  DUSKMOOR_NO_FIELDS
};
// Each of dx, dy is -1, 0 or 1.
struct Input {
  std::int8_t dx = 0;
  std::int8_t dy = 0;
  DUSKMOOR_FIELDS(dx, dy)
};
// A packed command (see state.hpp, pack_command).
struct GameCommand {
  Bytes command;
  DUSKMOOR_FIELDS(command)
};

using ClientMessage =
    std::variant<Hello, Client1, Client2, Client3, Client4, Client5, Client6, Client7, Ping, Logout, Input, GameCommand>;

// ---- server -> client -------------------------------------------------------

struct Welcome {
  std::uint32_t player_id = 0;
  std::uint64_t f1 = 0;
  std::uint16_t f2 = 0;
  DUSKMOOR_FIELDS(player_id, f1, f2)
};
struct Close {
  Enum<7> reason;
  std::string message;
  DUSKMOOR_FIELDS(reason, message)
};
struct Server2 {
  std::uint16_t f0 = 0;
  std::uint16_t f1 = 0;
  std::uint8_t f2 = 0;
  std::vector<MapTile> f3;
  DUSKMOOR_FIELDS(f0, f1, f2, f3)
};
struct Server3 {
  std::vector<MapTile> f0;
  DUSKMOOR_FIELDS(f0)
};
struct Server4 {
  std::uint32_t f0 = 0;
  std::string f1;
  std::string f2;
  std::uint16_t f3 = 0;
  std::uint16_t f4 = 0;
  std::uint8_t f5 = 0;
  Enum<8> f6;
  std::uint8_t f7 = 0;
  std::uint16_t f8 = 0;
  DUSKMOOR_FIELDS(f0, f1, f2, f3, f4, f5, f6, f7, f8)
};
struct Server5 {
  std::uint32_t f0 = 0;
  std::uint16_t f1 = 0;
  std::uint16_t f2 = 0;
  std::uint8_t f3 = 0;
  std::uint16_t f4 = 0;
  std::uint16_t f5 = 0;
  std::uint8_t f6 = 0;
  std::uint16_t f7 = 0;
  DUSKMOOR_FIELDS(f0, f1, f2, f3, f4, f5, f6, f7)
};
struct Server6 {
  std::uint32_t f0 = 0;
  Enum<8> f1;
  DUSKMOOR_FIELDS(f0, f1)
};
struct Server7 {
  std::uint32_t f0 = 0;
  DUSKMOOR_FIELDS(f0)
};
struct Server8 {
  std::uint32_t f0 = 0;
  std::uint8_t f1 = 0;
  DUSKMOOR_FIELDS(f0, f1)
};
struct Server9 {
  std::uint32_t f0 = 0;
  std::uint64_t f1 = 0;
  std::uint64_t f2 = 0;
  std::uint64_t f3 = 0;
  std::uint32_t f4 = 0;
  std::uint32_t f5 = 0;
  std::uint32_t f6 = 0;
  std::uint32_t f7 = 0;
  std::uint32_t f8 = 0;
  std::uint16_t f9 = 0;
  Skills f10{};
  DUSKMOOR_FIELDS(f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10)
};
struct Server10 {
  std::optional<std::uint32_t> f0;
  DUSKMOOR_FIELDS(f0)
};
struct Server11 {
  Enum<6> f0;
  std::string f1;
  DUSKMOOR_FIELDS(f0, f1)
};
struct Server12 {
  std::uint32_t f0 = 0;
  std::string f1;
  std::string f2;
  DUSKMOOR_FIELDS(f0, f1, f2)
};
struct Server13 {
  std::uint16_t f0 = 0;
  std::uint16_t f1 = 0;
  std::uint8_t f2 = 0;
  std::uint8_t f3 = 0;
  std::string f4;
  DUSKMOOR_FIELDS(f0, f1, f2, f3, f4)
};
struct Server14 {
  std::uint16_t f0 = 0;
  std::uint16_t f1 = 0;
  std::uint8_t f2 = 0;
  std::uint16_t f3 = 0;
  DUSKMOOR_FIELDS(f0, f1, f2, f3)
};
struct Server15 {
  DUSKMOOR_NO_FIELDS
};
struct Pong {
  std::uint32_t counter = 0;
  DUSKMOOR_FIELDS(counter)
};
// A packed state (see state.hpp, unpack_state).
struct State {
  Bytes state;
  DUSKMOOR_FIELDS(state)
};

using ServerMessage = std::variant<Welcome, Close, Server2, Server3, Server4, Server5, Server6, Server7, Server8,
                                   Server9, Server10, Server11, Server12, Server13, Server14, Server15, Pong, State>;

// ---- codec ------------------------------------------------------------------

// Appends the encoding; writing into a growable buffer cannot fail.
void encode_message(const ClientMessage& message, Bytes& out);
void encode_message(const ServerMessage& message, Bytes& out);

template <class Message>
struct Decoded {
  Message message;
  std::size_t remaining = 0;  // bytes of the input after the message
};

// Reads one message from the start of `bytes`; fails at the first violation
// with a Portuguese text naming it.
Result<Decoded<ServerMessage>> decode_server_message(std::span<const std::uint8_t> bytes);
Result<Decoded<ClientMessage>> decode_client_message(std::span<const std::uint8_t> bytes);

}  // namespace duskmoor::protocol
