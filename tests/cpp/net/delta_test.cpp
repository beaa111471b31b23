// The world server's view deltas: the patch rule, the transient members,
// packing and splitting, checked by replaying them through the client's own
// decoder.
#include <gtest/gtest.h>

#include "protocol/frame.hpp"
#include "protocol/json.hpp"
#include "protocol/state.hpp"
#include "server/world/delta.hpp"

using namespace duskmoor;
using namespace duskmoor::server;

namespace {

Value json(const char* text) { return std::move(parse_json(text)).value(); }

// Text that does not compress: a fixed linear congruential sequence.
std::string noise(std::size_t n, std::uint32_t seed) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    // Unsigned arithmetic wraps at 32 bits by definition, so a seed gives the same text on every
    // platform.
    seed = seed * 1664525u + 1013904223u;
    // Takes the top byte, since the low bits of such a generator repeat after short periods. Seed
    // 0 becomes 1013904223, whose top byte is 60; 60 % 26 is 8, the letter 'i'.
    out.push_back(static_cast<char>('a' + (seed >> 24) % 26));
  }
  return out;
}

// Counts the events of a state; a missing member, or one that is not an array, counts as 0.
std::size_t member_size(const Value& state) {
  const Value* events = state.find("events");
  return events && events->is_array() ? events->as_array().size() : 0;
}

TEST(Delta, PatchRule) {
  struct Row {
    const char* before;
    const char* after;
    const char* patch;
  };
  const Row rows[] = {
      {"{}", R"({"a": 1})", R"({"a": 1})"},
      {R"({"a": 1, "b": 2})", R"({"a": 1})", R"({"b": null})"},
      {R"({"a": {"x": 1, "y": 2}})", R"({"a": {"x": 1, "y": 3}})", R"({"a": {"y": 3}})"},
      {R"({"a": [1, 2]})", R"({"a": [1, 3]})", R"({"a": [1, 3]})"},
      {R"({"a": {"x": 1}})", R"({"a": 5})", R"({"a": 5})"},
      {R"({"a": 5})", R"({"a": {"x": null, "y": 1}})", R"({"a": {"y": 1}})"},
      {R"({"a": 1})", R"({"a": null})", R"({"a": null})"},
      {R"({"a": 1.0})", R"({"a": 1})", R"({"a": 1})"},
      {R"({"a": {"x": 1}})", R"({"a": {"x": 1}})", "{}"},
  };
  for (const Row& row : rows) {
    Value patch = diff(json(row.before), json(row.after));
    EXPECT_EQ(patch, json(row.patch)) << row.before << " -> " << row.after;
    Value replayed = json(row.before);
    protocol::merge(replayed, patch);
    EXPECT_EQ(replayed, without_nulls(json(row.after))) << row.before << " -> " << row.after;
  }
}

TEST(Delta, ViewsReplayThroughTheClientDecoder) {
  const char* views[] = {
      R"({"player": {"x": 1, "y": 1}, "clockMs": 0, "events": [{"type": "a"}], "tiles": []})",
      R"({"player": {"x": 2, "y": 1}, "clockMs": 50, "events": [], "scry": {"v": 1}})",
      R"({"player": {"x": 2, "y": 1}, "clockMs": 100, "events": [{"type": "b"}], "tiles": [{"x": 1}]})",
      R"({"player": {"x": 2, "y": 1}, "clockMs": 150})",
  };
  // Encoder and decoder both remember the previous view, so one pair must see all the views in
  // order. The third view drops "scry", which the patch has to remove.
  ViewEncoder encoder;
  protocol::StateDecoder decoder;
  for (const char* text : views) {
    Value view = json(text);
    Value patch = encoder.next(view);
    auto payloads = state_payloads(patch, protocol::MAX_FRAME_PAYLOAD);
    ASSERT_TRUE(payloads.ok());
    ASSERT_EQ(payloads->size(), 1u);
    auto delta = protocol::unpack_state(payloads->at(0));
    ASSERT_TRUE(delta.ok()) << delta.message();
    auto state = decoder.apply(*delta);
    ASSERT_TRUE(state.ok());
    Value expected = view;
    // Events and tiles belong to one view only. When a view lacks them the decoder gives empty
    // arrays, not those of the view before.
    if (!expected.find("events")) expected.as_object().set("events", Value(Array{}));
    if (!expected.find("tiles")) expected.as_object().set("tiles", Value(Array{}));
    EXPECT_EQ(*state, expected) << text;
  }
  // A view that did not change costs only what moved: here the clock.
  Value same = encoder.next(json(R"({"player": {"x": 2, "y": 1}, "clockMs": 200})"));
  EXPECT_EQ(same, json(R"({"clockMs": 200})"));
}

TEST(Delta, LargeStatesAreCompressedOrSplit) {
  // Repetitive: compresses well below the plain size.
  Array creatures;
  for (int i = 0; i < 300; ++i) {
    creatures.push_back(Value(Object{{"id", Value(i)}, {"kind", "rato"}, {"x", Value(i % 17)}, {"y", 3}}));
  }
  Value view(Object{{"creatures", Value(creatures)}, {"clockMs", 1}});
  auto plain = protocol::to_msgpack(view);
  auto one = state_payloads(view, protocol::MAX_FRAME_PAYLOAD);
  ASSERT_TRUE(one.ok());
  ASSERT_EQ(one->size(), 1u);
  // The first byte of a payload tells which form it has.
  EXPECT_EQ(one->at(0)[0], protocol::STATE_COMPRESSED);
  EXPECT_LT(one->at(0).size(), plain->size() / 2);
  EXPECT_EQ(*protocol::unpack_state(one->at(0)), view);

  // A tight frame limit forces a split; replayed in order the state is the same.
  Object wide;
  // 2400 letters under different seeds, too much to fit 600 bytes even when compressed.
  for (int i = 0; i < 40; ++i) wide.set("k" + std::to_string(i), Value(noise(60, static_cast<std::uint32_t>(i))));
  Value patch(Object{{"big", Value(wide)}, {"events", Value(Array(30, Value(noise(30, 99))))}, {"n", 1}});
  auto parts = state_payloads(patch, 600);
  ASSERT_TRUE(parts.ok()) << parts.message();
  EXPECT_GT(parts->size(), 2u);
  protocol::StateDecoder decoder;
  std::size_t events = 0;
  Value last;
  for (const auto& part : *parts) {
    // The limit covers the part together with 4 more bytes, so a part may have at most 596.
    EXPECT_LE(part.size() + 4, 600u);
    auto state = decoder.apply(*protocol::unpack_state(part));
    ASSERT_TRUE(state.ok());
    // Each decoded state holds only the events of its own part, so the sum finds both lost and
    // repeated ones. The members of "big" accumulate instead, so the last state has them all.
    events += member_size(*state);
    last = *state;
  }
  EXPECT_EQ(events, 30u);  // every event arrives exactly once
  EXPECT_EQ(*last.find("big"), Value(wide));

  // An array that must arrive whole cannot be cut.
  Array blob;
  // 1200 letters of noise in one array. Merging replaces an array, so cutting it would leave only
  // the last piece; the call must fail instead.
  for (std::uint32_t i = 0; i < 60; ++i) blob.push_back(Value(noise(20, i)));
  Value solid(Object{{"blob", Value(std::move(blob))}});
  auto refused = state_payloads(solid, 600);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.message(), "estado grande demais para um frame");
}

}  // namespace
