// WorldLink: the pure rules, then the link against the local world server
// and against scripted peers for the edge cases.
#include <gtest/gtest.h>

#include "engine/net_ports.hpp"
#include "engine/world_net.hpp"
#include "protocol/json.hpp"
#include "tls_peer.hpp"
#include "world_fixture.hpp"

using namespace duskmoor;
using namespace duskmoor::engine::world_net;
using namespace std::chrono_literals;
using net_test::closed_message;
using net_test::is_event;
using net_test::member;
using net_test::TlsPeer;
using net_test::until_closed;

namespace {

Value json(const char* text) { return std::move(parse_json(text)).value(); }

// Builds a state's payload: the format byte first, then the delta as MessagePack. The delta may be
// any JSON, so that a test can also send one that is not an object.
protocol::Bytes packed_state(const char* delta) {
  protocol::Bytes out{protocol::STATE_PLAIN};
  auto mp = protocol::to_msgpack(json(delta));
  out.insert(out.end(), mp->begin(), mp->end());
  return out;
}

protocol::Bytes frame(const protocol::ServerMessage& m) { return TlsPeer::frame(m); }

// Joins frames into one buffer, so that a single receive or write carries several of them.
protocol::Bytes concat(std::initializer_list<protocol::Bytes> parts) {
  protocol::Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The handshake read limit is far below the 800 ms that the silent peer in BrokenPeers sleeps, so
// the link gives up while that peer still holds the connection open.
LinkTimeouts quick() {
  LinkTimeouts t;
  t.connect = 2000ms;
  t.handshake_read = 300ms;
  return t;
}

// ----------------------------------------------------------------- pure rules

TEST(WorldLinkRules, MessageFromOperations) {
  struct Row {
    const char* operation;
    std::optional<protocol::ClientMessage> expected;
  };
  // Directions are cut down to their sign: 5 becomes 1 and -3 becomes -1. The two huge numbers are
  // the edges: 18446744073709551615 does not fit a signed 64-bit integer and is refused, while
  // -9223372036854775808 does and becomes -1. Fractions and a missing axis are refused, not
  // rounded or filled in. A command needs a "type" and travels as MessagePack: 0x81 is a map with
  // one entry and 0xA4 a string of four bytes.
  const Row rows[] = {
      {R"({"op": "logout"})", protocol::Logout{}},
      {R"({"op": "input", "dx": 5, "dy": -3})", protocol::Input{1, -1}},
      {R"({"op": "input", "dx": 0, "dy": 0})", protocol::Input{0, 0}},
      {R"({"op": "input", "dx": 0.5, "dy": 0})", std::nullopt},
      {R"({"op": "input", "dx": 1})", std::nullopt},
      {R"({"op": "input", "dx": 18446744073709551615, "dy": 0})", std::nullopt},
      {R"({"op": "input", "dx": -9223372036854775808, "dy": 1})", protocol::Input{-1, 1}},
      {R"({"op": "command", "command": {"kind": "move"}})", std::nullopt},
      {R"({"op": "command"})", std::nullopt},
      {R"({"op": "command", "command": {"type": "move"}})",
       protocol::GameCommand{{0x81, 0xA4, 't', 'y', 'p', 'e', 0xA4, 'm', 'o', 'v', 'e'}}},
      {R"({"op": "connect"})", std::nullopt},
      {R"({"op": 3})", std::nullopt},
      {R"({})", std::nullopt},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(message_from(json(row.operation)), row.expected) << row.operation;
  }
}

TEST(WorldLinkRules, LatencyAndFingerprints) {
  auto t0 = Clock::now();
  // Counter 7 is the ping in flight. With no ping waiting, or with a pong for counter 6, there is
  // no latency to give.
  std::optional<PendingPing> pending = PendingPing{7, t0};
  EXPECT_EQ(latency_ms(std::nullopt, 7, t0 + 5ms), std::nullopt);
  EXPECT_EQ(latency_ms(pending, 6, t0 + 5ms), std::nullopt);
  EXPECT_EQ(latency_ms(pending, 7, t0 + 1999us), 1);  // truncated
  EXPECT_EQ(latency_ms(pending, 7, t0 + 1250ms), 1250);

  // 64 hex digits, the length of a SHA-256 digest. Upper case in the first argument still matches,
  // while one missing digit, one different digit or an empty text does not.
  const std::string lower = "ab01" + std::string(60, 'c');
  EXPECT_TRUE(fingerprint_matches(lower, lower));
  EXPECT_TRUE(fingerprint_matches("AB01" + std::string(60, 'C'), lower));
  EXPECT_FALSE(fingerprint_matches(lower.substr(1), lower));
  EXPECT_FALSE(fingerprint_matches("ab02" + std::string(60, 'c'), lower));
  EXPECT_FALSE(fingerprint_matches("", lower));
  // The digest of nothing, as a known value.
  EXPECT_EQ(certificate_fingerprint({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(WorldLinkRules, HelloBytes) {
  protocol::Hash32 hash;
  for (std::size_t i = 0; i < hash.size(); ++i) hash[i] = static_cast<std::uint8_t>(i);
  LinkProtocol link("bilhete", hash, Clock::now());
  auto hello = link.hello();
  ASSERT_TRUE(hello.ok());
  // The first two bytes hold the place of the length, which is filled in at the end. 0x15 is 21,
  // the length of the client's name that follows it.
  protocol::Bytes expected{0, 0, 0x00, 0x04, 0x15};
  for (char c : std::string("duskmoor-native 0.1.0")) expected.push_back(static_cast<std::uint8_t>(c));
  expected.insert(expected.end(), hash.begin(), hash.end());
  // The ticket has its length in front too: "bilhete" is 7 bytes. The hash before it has none, as
  // its 32 bytes are fixed.
  expected.push_back(7);
  for (char c : std::string("bilhete")) expected.push_back(static_cast<std::uint8_t>(c));
  // The prefix does not count itself: 3 + 21 + 32 + 1 + 7 gives 64, so the frame starts with 0x40
  // 0x00.
  const std::size_t length = expected.size() - 2;
  expected[0] = static_cast<std::uint8_t>(length & 0xFF);
  expected[1] = static_cast<std::uint8_t>(length >> 8);
  EXPECT_EQ(*hello, expected);
}

TEST(WorldLinkRules, ReceivingFrames) {
  auto now = Clock::now();
  {
    LinkProtocol link("", {}, now);
    // Both states come in one read and each gives its own event. The second is a delta on the
    // first, so "a" is still there beside "b"; "events" and "tiles" are present as empty lists
    // though neither delta names them.
    auto r = link.receive(concat({frame(protocol::State{packed_state(R"({"a": 1})")}),
                                  frame(protocol::State{packed_state(R"({"b": 2})")})}),
                          now);
    ASSERT_EQ(r.events.size(), 2u);
    EXPECT_FALSE(r.end);
    EXPECT_EQ(r.events[0], json(R"({"type": "world", "event": "state", "state": {"a": 1, "events": [], "tiles": []}})"));
    EXPECT_EQ(r.events[1],
              json(R"({"type": "world", "event": "state", "state": {"a": 1, "b": 2, "events": [], "tiles": []}})"));
  }
  {
    // Close ends the link at once: the state behind it in the same read is
    // never acted on.
    LinkProtocol link("", {}, now);
    auto r = link.receive(concat({frame(protocol::Welcome{42, 0, 0}), frame(protocol::Close{{3}, "Até logo."}),
                                  frame(protocol::State{packed_state("{}")})}),
                          now);
    // The welcome ahead of the Close is still delivered, and the text of the Close becomes the
    // reason for the end.
    ASSERT_EQ(r.events.size(), 1u);
    EXPECT_EQ(r.events[0], json(R"({"type": "world", "event": "welcome", "playerId": 42})"));
    EXPECT_EQ(r.end, "Até logo.");
  }
  struct Row {
    protocol::Bytes bytes;
    // Null means that the link has to stay open.
    const char* end;
  };
  // The raw rows start with their little-endian length. In the Pong row the length 2 covers 0x10
  // and 0x2A; the 0x01 after them is the first half of another prefix, which waits for more bytes
  // and is no error.
  const Row rows[] = {
      {{0x00, 0x00}, "frame vazio"},
      {frame(protocol::State{{0x02, 0x80}}), "mensagem inválida: estado com formato desconhecido"},
      {frame(protocol::State{packed_state("[1]")}), "mensagem inválida: delta de estado não é objeto"},
      {{0x02, 0x00, 0x10, 0x2A, 0x01}, nullptr},  // a Pong nobody waits for: nothing at all
      {{0x01, 0x00, 0x0F}, nullptr},              // variant 15: decoded and dropped
  };
  for (const Row& row : rows) {
    // A new link for each row, since one that has ended or holds part of a frame would change the
    // next result.
    LinkProtocol link("", {}, now);
    auto r = link.receive(row.bytes, now);
    EXPECT_TRUE(r.events.empty());
    if (row.end) {
      EXPECT_EQ(r.end, row.end);
    } else {
      EXPECT_FALSE(r.end);
    }
  }
  {
    // Bytes split anywhere give the same result.
    LinkProtocol link("", {}, now);
    protocol::Bytes all = frame(protocol::Welcome{9, 1, 2});
    // One byte is half of the length prefix, the smallest piece that can be cut off. It has to be
    // kept until the rest arrives.
    auto first = link.receive(std::span(all).first(1), now);
    auto rest = link.receive(std::span(all).subspan(1), now);
    EXPECT_TRUE(first.events.empty());
    ASSERT_EQ(rest.events.size(), 1u);
  }
}

TEST(WorldLinkRules, PingClock) {
  auto t0 = Clock::now();
  LinkProtocol link("", {}, t0);
  // The clock is passed in, so the test moves time by hand and never sleeps. The first ping is due
  // 1000 ms after the link was made, not at once.
  EXPECT_FALSE(link.tick(t0 + 999ms).ping);
  auto first = link.tick(t0 + 1000ms);
  ASSERT_TRUE(first.ping);
  EXPECT_FALSE(first.event);
  // Length 2, the tag of Ping and the counter, which starts at 1.
  EXPECT_EQ(*first.ping, (protocol::Bytes{0x02, 0x00, 0x08, 0x01}));
  // The pong for another counter is ignored; for this one it gives the time.
  EXPECT_TRUE(link.receive(frame(protocol::Pong{5}), t0 + 1010ms).events.empty());
  // The ping left at 1000 ms and the pong came at 1042 ms, so 42 is reported. The pong for 5 just
  // before did not clear the waiting ping, or this one would find nothing to measure.
  auto answered = link.receive(frame(protocol::Pong{1}), t0 + 1042ms);
  ASSERT_EQ(answered.events.size(), 1u);
  EXPECT_EQ(answered.events[0], json(R"({"type": "world", "event": "latency", "ms": 42})"));
  // Unanswered pings: from the second on, each due ping reports the silence.
  EXPECT_FALSE(link.tick(t0 + 2000ms).event);
  // Ping 1 was answered, so at 2000 ms ping 2 goes out without an event. At 3000 ms ping 2 is
  // still waiting, and the event without "ms" says so while ping 3 is sent.
  auto silent = link.tick(t0 + 3000ms);
  EXPECT_EQ(silent.event, json(R"({"type": "world", "event": "latency"})"));
  EXPECT_EQ(link.ping_counter(), 3u);
}

// --------------------------------------------------------- against the world

TEST(WorldLinkServer, PlaysWithTheWorldServer) {
  net_test::WorldFixture world;
  auto link = world.link(world.ticket(world.brisa));
  // Stopping at "closed" as well makes a refusal fail at once, with its reason in the output,
  // instead of after the whole time limit.
  auto first = net_test::events_until(link, [](const Value& e) { return is_event(e, "state") || is_event(e, "closed"); });
  ASSERT_GE(first.size(), 2u) << closed_message(first);
  // Built by hand and not from JSON text, because the id is the one the database gave to the
  // character.
  EXPECT_EQ(first[0], Value(Object{{"type", "world"}, {"event", "welcome"}, {"playerId", Value(world.brisa)}}));
  const Value& state = member(first.back(), "state");
  EXPECT_EQ(member(member(state, "player"), "name"), Value("Brisa"));
  EXPECT_EQ(member(member(state, "player"), "x"), Value(100));

  // Walking east: the next states carry the new position.
  link.send(*message_from(json(R"({"op": "input", "dx": 1, "dy": 0})")));
  // States that still show x at 100 may come first, so the wait goes on until one shows 101.
  // member gives a null value for a missing key, so the chain also works on events that carry no
  // state.
  auto walked = net_test::events_until(link, [](const Value& e) {
    return is_event(e, "state") && member(member(member(e, "state"), "player"), "x") == Value(101);
  });
  ASSERT_FALSE(walked.empty());
  EXPECT_EQ(member(member(member(walked.back(), "state"), "player"), "x"), Value(101));

  link.send(*message_from(json(R"({"op": "command", "command": {"type": "say", "text": "olá"}})")));
  // Most states may have an empty list here; the chat line is looked for in the first list that
  // holds something.
  auto heard = net_test::events_until(link, [](const Value& e) {
    const Value& events = member(member(e, "state"), "events");
    return events.is_array() && !events.as_array().empty();
  });
  ASSERT_FALSE(heard.empty());
  const Value& chat = member(member(heard.back(), "state"), "events").as_array().at(0);
  EXPECT_EQ(member(chat, "type"), Value("chat"));
  EXPECT_EQ(member(chat, "text"), Value("olá"));

  // Sent as a message and not by dropping the link, so that the world's farewell text can still be
  // read.
  link.send(protocol::Logout{});
  auto end = until_closed(link);
  EXPECT_EQ(closed_message(end), MSG_LOGGED_OUT);
  // The world saved the character as it left.
  auto row = net_test::wait_for([&]() -> std::optional<Value> {
    auto c = world.store->character(1, world.brisa);
    // The row is there before the logout too, so the poll holds out for a record that counts the
    // spoken line; one saved earlier would not have it.
    if (c.ok() && c->has_value() && member((*c)->record, "said") == Value(1)) return (*c)->record;
    return std::nullopt;
  });
  ASSERT_TRUE(row);
  // At least 101 and not exactly: no input has told the player to stop, so more steps may have
  // followed.
  EXPECT_GE(member(member(*row, "position"), "x").as_uint(), 101u);
}

TEST(WorldLinkServer, FingerprintIsTheIdentity) {
  net_test::WorldFixture world;
  std::string upper = world.fingerprint;
  // toupper is undefined for negative values, hence the step through unsigned char.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  auto accepted = world.link(world.ticket(world.brisa), upper);
  auto welcome = net_test::events_until(accepted, [](const Value& e) { return is_event(e, "welcome") || is_event(e, "closed"); });
  ASSERT_FALSE(welcome.empty());
  EXPECT_TRUE(is_event(welcome.back(), "welcome")) << closed_message(welcome);

  std::string wrong = world.fingerprint;
  // Picks a digit that surely differs from the one there and is still valid hex, so the refusal is
  // about the value and not the form.
  wrong[0] = wrong[0] == 'a' ? 'b' : 'a';
  auto refused = world.link(world.ticket(world.cardo), wrong);
  auto end = until_closed(refused);
  // A single event means the link closed before any welcome was handed over.
  ASSERT_EQ(end.size(), 1u);
  const std::string message = closed_message(end);
  // rfind from position 0 compares the start of the text: the general message comes first and the
  // fingerprint's own message somewhere after it.
  EXPECT_EQ(message.rfind(MSG_UNAVAILABLE, 0), 0u) << message;
  EXPECT_NE(message.find(MSG_FINGERPRINT), std::string::npos) << message;
}

TEST(WorldLinkServer, RefusalsArriveAsCloseTexts) {
  net_test::WorldFixture world;
  struct Row {
    std::string ticket;
    bool wrong_map;
    const char* message;
  };
  const std::string used = world.ticket(world.brisa);
  // Spends the ticket beforehand, so the second row brings one that was once valid.
  ASSERT_TRUE(world.store->redeem_ticket(used, "Duskmoor")->has_value());
  // Unknown, spent and issued for another world all give the same text, so a client cannot tell
  // which it was. The last row has a good ticket, which leaves the map as the one thing to refuse.
  const Row rows[] = {
      {"não-existe", false, "Ticket inválido ou expirado. Entre novamente."},
      {used, false, "Ticket inválido ou expirado. Entre novamente."},
      {world.ticket(world.dalva, "Outro"), false, "Ticket inválido ou expirado. Entre novamente."},
      {world.ticket(world.brisa), true, "O mapa do jogo é diferente do mapa do mundo: atualize o jogo."},
  };
  for (const Row& row : rows) {
    protocol::Hash32 hash = world.map_hash;
    // One flipped bit is enough for the maps to count as different.
    if (row.wrong_map) hash[0] ^= 1;
    // Connects directly, because the fixture's link() would send the right hash.
    auto link = WorldLink::connect("127.0.0.1", world.port, row.ticket, world.fingerprint, hash);
    auto end = until_closed(link);
    EXPECT_EQ(closed_message(end), row.message) << row.ticket;
  }
}

TEST(WorldLinkServer, SecondLinkReplacesTheFirst) {
  net_test::WorldFixture world;
  auto first = world.link(world.ticket(world.brisa));
  // The first link must be in the world before the second connects; otherwise either of them could
  // arrive first and be the one replaced.
  ASSERT_FALSE(net_test::events_until(first, [](const Value& e) { return is_event(e, "welcome"); }).empty());
  auto second = world.link(world.ticket(world.brisa));
  auto end = until_closed(first);
  EXPECT_EQ(closed_message(end), "Este personagem entrou no mundo por outra conexão.");
  // The newcomer has to be still playing: a state is expected and a "closed" would end the wait
  // with the wrong event.
  auto still = net_test::events_until(second, [](const Value& e) { return is_event(e, "state") || is_event(e, "closed"); });
  ASSERT_FALSE(still.empty());
  EXPECT_TRUE(is_event(still.back(), "state"));
}

TEST(WorldLinkServer, PingsGiveLatency) {
  net_test::WorldFixture world;
  LinkTimeouts t;
  // Short, so that a pong comes back soon and the test does not wait for a normal interval.
  t.ping_interval = 30ms;
  auto link = world.link(world.ticket(world.brisa), "", t);
  auto events = net_test::events_until(link, [](const Value& e) {
    // A latency event without "ms" reports silence and does not end the wait; a measured one does.
    return (is_event(e, "latency") && e.find("ms") != nullptr) || is_event(e, "closed");
  });
  ASSERT_FALSE(events.empty());
  ASSERT_TRUE(is_event(events.back(), "latency")) << closed_message(events);
  EXPECT_TRUE(member(events.back(), "ms").is_integer());
  EXPECT_LT(member(events.back(), "ms").as_uint(), 1000u);
}

TEST(WorldLinkServer, DroppingTheHandleLogsOut) {
  net_test::WorldFixture world;
  {
    auto link = world.link(world.ticket(world.brisa));
    // Waits until the player is really in. Without this, a count of zero below could be the one
    // from before the login.
    ASSERT_FALSE(net_test::events_until(link, [](const Value& e) { return is_event(e, "state"); }).empty());
  }
  // Nobody hears the "closed" event, but the world sees the player leave.
  auto gone = net_test::wait_for([&] { return world.world->stats().players == 0 ? std::optional<bool>(true) : std::nullopt; });
  EXPECT_TRUE(gone);
}

// ------------------------------------------------------------ scripted peers

TEST(WorldLinkPeer, EmptyFingerprintIsOfflineAtOnce) {
  // The empty fingerprint is the point here: the link reports that the world is offline, where a
  // failed connection would give another text.
  auto link = WorldLink::connect("127.0.0.1", 1, "t", "", {});
  auto events = until_closed(link);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], json(R"({"type": "world", "event": "closed", "message": "Mundo offline."})"));
  std::this_thread::sleep_for(20ms);
  // "closed" is the last event of a link, so nothing more may follow it.
  EXPECT_FALSE(link.poll());
  link.send(protocol::Logout{});  // the thread is gone: dropped silently
}

TEST(WorldLinkPeer, HelloFirstThenQueuedMessagesInOrder) {
  // Filled by the peer's thread and read by the test after the inner block. At the end of that
  // block the link goes first and then the peer, whose destructor joins the thread, so the checks
  // below need no lock.
  std::vector<protocol::Bytes> received;
  protocol::Hash32 hash{};
  // A mark in the last byte shows that the whole hash arrives, not just its start.
  hash[31] = 0xEE;
  {
    TlsPeer peer([&](SSL* ssl, int) {
      for (int i = 0; i < 3; ++i) received.push_back(TlsPeer::read_frame(ssl));
      TlsPeer::write(ssl, frame(protocol::Close{{0}, "fim"}));
    });
    auto link = WorldLink::connect("127.0.0.1", peer.port(), "tíquete", peer.fingerprint(), hash, quick());
    // Queued before the handshake ends: sent right after Hello, in order.
    link.send(protocol::Input{1, 0});
    link.send(protocol::Input{0, -1});
    auto end = until_closed(link);
    EXPECT_EQ(closed_message(end), "fim");
  }
  ASSERT_EQ(received.size(), 3u);
  protocol::Hello hello;
  hello.map_hash = hash;
  hello.ticket = "tíquete";
  protocol::Bytes hello_payload;
  protocol::encode_message(protocol::ClientMessage(hello), hello_payload);
  // read_frame takes the length off, so the comparison is with the bare message and not with a
  // frame.
  EXPECT_EQ(received[0], hello_payload);
  // The tag of Input and then one signed byte for each axis: -1 travels as 0xFF.
  EXPECT_EQ(received[1], (protocol::Bytes{0x0A, 0x01, 0x00}));
  EXPECT_EQ(received[2], (protocol::Bytes{0x0A, 0x00, 0xFF}));
}

TEST(WorldLinkPeer, CloseMidReadAndDeltas) {
  TlsPeer peer([&](SSL* ssl, int) {
    (void)TlsPeer::read_frame(ssl);  // Hello
    // One write carries five frames, so the link may find the Close with a state already behind it
    // in its buffer.
    TlsPeer::write(ssl, concat({frame(protocol::Welcome{5, 0, 0}), frame(protocol::State{packed_state(R"({"a": 1})")}),
                                frame(protocol::State{packed_state(R"({"b": 2})")}),
                                frame(protocol::Close{{1}, "Servidor em manutenção."}),
                                frame(protocol::State{packed_state(R"({"c": 3})")})}));
    // Keeps the connection open for a while, so that the link ends because of the Close and not
    // because the peer hung up.
    std::this_thread::sleep_for(200ms);
  });
  auto link = WorldLink::connect("127.0.0.1", peer.port(), "", peer.fingerprint(), {}, quick());
  auto events = until_closed(link);
  // Welcome, two states and "closed". The state with "c" came after the Close and must not show
  // up.
  ASSERT_EQ(events.size(), 4u);
  EXPECT_TRUE(is_event(events[0], "welcome"));
  EXPECT_EQ(member(events[1], "state"), json(R"({"a": 1, "events": [], "tiles": []})"));
  EXPECT_EQ(member(events[2], "state"), json(R"({"a": 1, "b": 2, "events": [], "tiles": []})"));
  EXPECT_EQ(closed_message(events), "Servidor em manutenção.");
}

TEST(WorldLinkPeer, BrokenPeers) {
  struct Row {
    const char* name;
    TlsPeer::Script script;
    bool tls;
    std::string expected;
    bool prefix_only;
  };
  // The first two peers send bad bytes and then wait, so the error found is the bytes and not a
  // hang-up. The third leaves after reading Hello. The fourth runs without TLS: it accepts the
  // connection, gets a null ssl and sleeps 800 ms while the link waits 300 ms for a handshake.
  const Row rows[] = {
      {"zero-length frame",
       [](SSL* ssl, int) {
         (void)TlsPeer::read_frame(ssl);
         TlsPeer::write(ssl, {0x00, 0x00});
         std::this_thread::sleep_for(200ms);
       },
       true, "frame vazio", false},
      {"garbage payload",
       [](SSL* ssl, int) {
         (void)TlsPeer::read_frame(ssl);
         // A well-formed frame with a one-byte payload that no message decodes from. What follows
         // the colon in the text is the decoder's own detail, so just the prefix is compared.
         TlsPeer::write(ssl, {0x01, 0x00, 0x40});
         std::this_thread::sleep_for(200ms);
       },
       true, "payload inválido: ", true},
      {"server hangs up", [](SSL* ssl, int) { (void)TlsPeer::read_frame(ssl); }, true, MSG_SERVER_CLOSED, false},
      {"never answers the handshake", [](SSL*, int) { std::this_thread::sleep_for(800ms); }, false,
       MSG_HANDSHAKE_TIMEOUT, false},
  };
  for (const Row& row : rows) {
    TlsPeer peer(row.script, row.tls);
    // Declared after the peer, so it is destroyed first and the peer's join does not wait on a
    // link that is still open.
    auto link = WorldLink::connect("127.0.0.1", peer.port(), "", peer.fingerprint(), {}, quick());
    auto message = closed_message(until_closed(link));
    if (row.prefix_only) {
      EXPECT_EQ(message.rfind(row.expected, 0), 0u) << row.name << ": " << message;
    } else {
      EXPECT_EQ(message, row.expected) << row.name;
    }
  }
}

TEST(WorldLinkPeer, AddressAndConnectionFailures) {
  // The name ends in .invalid, a domain reserved never to resolve. The fingerprint "ab" is not a
  // real one, but it is not empty, so the link goes on to look up the address.
  auto unknown = WorldLink::connect("host-que-nao-existe.invalid", 7172, "", "ab", {}, quick());
  EXPECT_EQ(closed_message(until_closed(unknown)).rfind(MSG_ADDRESS, 0), 0u);
  // A port nobody listens on.
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  // Binding to port 0 lets the kernel choose a free port; its number is read back before the
  // socket is closed, and the connection below then finds no listener there.
  socklen_t len = sizeof addr;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(s);
  auto refused = WorldLink::connect("127.0.0.1", ntohs(addr.sin_port), "", "ab", {}, quick());
  EXPECT_EQ(closed_message(until_closed(refused)).rfind(MSG_UNAVAILABLE, 0), 0u);
}

}  // namespace

namespace {

TEST(WorldLinkPort, MainLoopPortCarriesOperationsAndEvents) {
  net_test::WorldFixture world;
  engine::WorldTarget target{"127.0.0.1", world.port, world.ticket(world.brisa), world.fingerprint};
  // The same world as above, reached through the port the main loop uses, which takes operations
  // as JSON and not as client messages.
  auto port = engine::connect_world_port(target, world.map_hash);
  // Not client messages: dropped without a word.
  port->send_operation(json(R"({"op": "fly"})"));
  port->send_operation(json(R"({"op": "input", "dx": 0.5, "dy": 0})"));
  // If either of the two operations before it had ended the link or gone out as a message, the
  // close text would not be that of a plain logout.
  port->send_operation(json(R"({"op": "logout"})"));
  std::vector<Value> events;
  auto deadline = std::chrono::steady_clock::now() + 8s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (auto e = port->poll()) {
      events.push_back(*e);
      if (is_event(*e, "closed")) break;
    } else {
      std::this_thread::sleep_for(1ms);
    }
  }
  EXPECT_EQ(closed_message(events), MSG_LOGGED_OUT);

  // A target with its default fields gives a port all the same; the port reports that the world is
  // offline through poll(), like any other event.
  auto offline = engine::connect_world_port(engine::WorldTarget{}, world.map_hash);
  auto first = net_test::wait_for([&] { return offline->poll(); });
  ASSERT_TRUE(first);
  EXPECT_EQ(member(*first, "message"), Value("Mundo offline."));
}

}  // namespace
