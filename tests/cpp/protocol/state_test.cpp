/*
 * Checks how game state and commands travel between bytes and JSON values, and how a map is
 * hashed. Packed state goes through unpack_state, which reads a format byte, inflates if needed
 * and decodes MessagePack into a Value; commands go the other way through pack_command. Deltas are
 * folded into a StateDecoder, which keeps data between calls, so its steps depend on their order.
 * The hash is SHA-256 over a canonical compact JSON text, and to_json serves as the reference for
 * that text.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "helpers.hpp"
#include "protocol/json.hpp"
#include "protocol/state.hpp"

namespace duskmoor::protocol {
namespace {

using testing::bytes;
using testing::operator+;

Value json(std::string_view text) {
  auto v = parse_json(text);
  EXPECT_TRUE(v.ok()) << text << ": " << v.message();
  return v.ok() ? *v : Value();
}

// Folds both outcomes into one string, so that a table row can expect either a JSON text or an
// error text.
std::string msg(const ProtocolResult<Value>& r) { return r.ok() ? to_json(*r) : r.error().text(); }

TEST(StateDecoder, TransientMembersLastOneDelta) {
  StateDecoder d;
  EXPECT_TRUE(d.state().is_null());
  // The rows run on one decoder and build on each other. apply returns the merged state with
  // events and tiles added, as [] when the delta has none, while state() keeps neither. The events
  // [1] of the third row are thus gone from the result of the fourth, whose delta is empty,
  // whereas b.d stays.
  struct Step {
    const char* delta;
    const char* returned;
    const char* stored;
  } steps[] = {
      {R"({"a": 1})", R"({"a":1,"events":[],"tiles":[]})", R"({"a":1})"},
      {R"({"a": null, "b": {"c": 2}})", R"({"b":{"c":2},"events":[],"tiles":[]})", R"({"b":{"c":2}})"},
      {R"({"events": [1], "tiles": [2], "b": {"d": 3}})", R"({"b":{"c":2,"d":3},"events":[1],"tiles":[2]})",
       R"({"b":{"c":2,"d":3}})"},
      {R"({})", R"({"b":{"c":2,"d":3},"events":[],"tiles":[]})", R"({"b":{"c":2,"d":3}})"},
  };
  for (const auto& s : steps) {
    auto r = d.apply(json(s.delta));
    ASSERT_TRUE(r.ok()) << s.delta;
    EXPECT_EQ(to_json(*r), s.returned) << s.delta;
    EXPECT_EQ(to_json(d.state()), s.stored) << s.delta;
  }
  // merge alone lets a non-object patch replace the whole target, so apply has to refuse such a
  // delta before it touches the stored state.
  for (const char* bad : {"[1]", "3", "null", "\"x\""}) {
    auto r = d.apply(json(bad));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.message(), "mensagem inválida: delta de estado não é objeto");
    EXPECT_EQ(to_json(d.state()), R"({"b":{"c":2,"d":3}})");
  }
}

TEST(State, MergeFollowsMergePatch) {
  // A null member in a patch deletes instead of being stored, even inside a new nested object: {}
  // patched with {"a":{"bb":{"ccc":null}}} gives {"a":{"bb":{}}}. A null already in the target is
  // left alone, arrays are replaced whole, and an object patch on a non-object starts from an
  // empty object.
  struct Case {
    const char* target;
    const char* patch;
    const char* result;
  } cases[] = {
      {R"({"x":[3]})", R"({"x":[1,2]})", R"({"x":[1,2]})"},
      {R"({"a":"b"})", R"({"a":"c"})", R"({"a":"c"})"},
      {R"({"a":"b"})", R"({"b":"c"})", R"({"a":"b","b":"c"})"},
      {R"({"a":"b","b":"c"})", R"({"a":null})", R"({"b":"c"})"},
      {R"({"a":{"b":"c"}})", R"({"a":{"b":"d","c":null}})", R"({"a":{"b":"d"}})"},
      {R"({"a":[{"b":"c"}]})", R"({"a":[1]})", R"({"a":[1]})"},
      {R"(["a","b"])", R"(["c","d"])", R"(["c","d"])"},
      {R"({"a":"b"})", R"(["c"])", R"(["c"])"},
      {R"({"e":null})", R"({"a":1})", R"({"a":1,"e":null})"},
      {R"([1,2])", R"({"a":"b","c":null})", R"({"a":"b"})"},
      {R"({})", R"({"a":{"bb":{"ccc":null}}})", R"({"a":{"bb":{}}})"},
      {R"(3)", R"(null)", R"(null)"},
  };
  for (const auto& c : cases) {
    Value target = json(c.target);
    merge(target, json(c.patch));
    EXPECT_EQ(to_json(target), c.result) << c.target << " + " << c.patch;
    Value moved = json(c.target);
    merge(moved, Value(json(c.patch)));
    EXPECT_EQ(to_json(moved), c.result);
  }
}

TEST(State, ToMsgpackUsesTheSmallestForms) {
  // Rows sit on either side of the size limits. Integers from -32 to 127 take one byte, so -33
  // becomes 0xD0 0xDF; arrays go from 15 elements counted in the header byte straight to a 16-bit
  // count. Doubles stay 64-bit, which keeps 1.0 distinct from the integer 1. Members are written
  // in byte order of their keys: Z (0x5A), a, b, then é (0xC3 0xA9).
  struct Case {
    Value value;
    Bytes expected;
  } cases[] = {
      {Value(), bytes({0xC0})},
      {Value(false), bytes({0xC2})},
      {Value(true), bytes({0xC3})},
      {Value(2.5), bytes({0xCB, 0x40, 0x04, 0, 0, 0, 0, 0, 0})},
      {Value(1.0), bytes({0xCB, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0})},
      {Value(0), bytes({0x00})},
      {Value(127), bytes({0x7F})},
      {Value(200), bytes({0xCC, 0xC8})},
      {Value(256), bytes({0xCD, 0x01, 0x00})},
      {Value(65536), bytes({0xCE, 0x00, 0x01, 0x00, 0x00})},
      {Value(4294967296ULL), bytes({0xCF, 0, 0, 0, 1, 0, 0, 0, 0})},
      {Value(-1), bytes({0xFF})},
      {Value(-32), bytes({0xE0})},
      {Value(-33), bytes({0xD0, 0xDF})},
      {Value(-129), bytes({0xD1, 0xFF, 0x7F})},
      {Value(-32769), bytes({0xD2, 0xFF, 0xFF, 0x7F, 0xFF})},
      {Value(static_cast<long long>(INT64_MIN)), bytes({0xD3, 0x80, 0, 0, 0, 0, 0, 0, 0})},
      {Value(std::string(31, 'a')), bytes({0xBF}) + Bytes(31, 'a')},
      {Value(std::string(32, 'a')), bytes({0xD9, 0x20}) + Bytes(32, 'a')},
      {Value(std::string(256, 'a')), bytes({0xDA, 0x01, 0x00}) + Bytes(256, 'a')},
      {Value(std::string(65536, 'a')), bytes({0xDB, 0x00, 0x01, 0x00, 0x00}) + Bytes(65536, 'a')},
      {Value(Array(15, Value())), bytes({0x9F}) + Bytes(15, 0xC0)},
      {Value(Array(16, Value())), bytes({0xDC, 0x00, 0x10}) + Bytes(16, 0xC0)},
      {Value(Array(65536, Value())), bytes({0xDD, 0x00, 0x01, 0x00, 0x00}) + Bytes(65536, 0xC0)},
      {json(R"({"b":1,"a":2,"é":3,"Z":4})"),
       bytes({0x84, 0xA1, 'Z', 0x04, 0xA1, 'a', 0x02, 0xA1, 'b', 0x01, 0xA2, 0xC3, 0xA9, 0x03})},
  };
  for (const auto& c : cases) {
    auto packed = to_msgpack(c.value);
    ASSERT_TRUE(packed.ok());
    EXPECT_EQ(*packed, c.expected) << to_json(c.value).substr(0, 40);
    auto back = from_msgpack(*packed);
    ASSERT_TRUE(back.ok()) << back.message();
    EXPECT_EQ(*back, c.value);
  }
  Object wide;
  for (int i = 0; i < 16; ++i) wide.set(std::string(1, static_cast<char>('a' + i)), Value(i));
  EXPECT_EQ(to_msgpack(Value(wide))->front(), 0xDE);
}

TEST(State, FromMsgpackReadsOtherFormsAndRefusesTheRest) {
  // Infinity and NaN have no JSON form and are read as null without losing the place: in the
  // [null,1] row the 0x01 after the eight float bytes is still the second element. Longer forms
  // than needed are accepted, such as 5 in 0xD0 0x05.
  struct Good {
    Bytes in;
    const char* json;
  } good[] = {
      {bytes({0xD0, 0x05}), "5"},  // non-negative int 8
      {bytes({0xD3, 0, 0, 0, 0, 0, 0, 0, 0}), "0"},
      {bytes({0xCA, 0x40, 0x20, 0, 0}), "2.5"},                  // float 32
      {bytes({0xCB, 0x7F, 0xF0, 0, 0, 0, 0, 0, 0}), "null"},    // infinity
      {bytes({0xCA, 0x7F, 0xC0, 0, 0}), "null"},                // NaN
      {bytes({0x92, 0xCB, 0xFF, 0xF0, 0, 0, 0, 0, 0, 0, 0x01}), "[null,1]"},
      {bytes({0x82, 0xA1, 'a', 0x01, 0xA1, 'a', 0x02}), R"({"a":2})"},  // later key wins
      {bytes({0xDE, 0x00, 0x00}), "{}"},
      {bytes({0xD9, 0x01, 'x'}), "\"x\""},
  };
  for (const auto& g : good) {
    auto v = from_msgpack(g.in);
    ASSERT_TRUE(v.ok()) << g.json << ": " << v.message();
    EXPECT_EQ(to_json(*v), g.json);
  }
  const char* invalid = "MessagePack inválido";
  // An announced count says nothing about how much data follows, so the rows with 0xFFFFFFFF have
  // to fail on the missing bytes. The last row and the check at the end of the test fix the
  // nesting limit from both sides: 1,025 levels fail, 1,024 pass.
  struct Bad {
    Bytes in;
    const char* text;
  } bad[] = {
      {bytes({}), invalid},
      {bytes({0xC1}), invalid},                             // never used
      {bytes({0xC4, 0x01, 0x00}), invalid},                 // bin
      {bytes({0xD4, 0x01, 0x00}), invalid},                 // fixext
      {bytes({0xC9, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}), invalid},  // ext 32 of 4 GiB
      {bytes({0x81, 0x01, 0x02}), invalid},                 // integer key
      {bytes({0x81, 0x80, 0x02}), invalid},                 // map key
      {bytes({0x81, 0xC0, 0x02}), invalid},                 // nil key
      {bytes({0xA1, 0xFF}), invalid},                       // not UTF-8
      {bytes({0xDD, 0xFF, 0xFF, 0xFF, 0xFF}), invalid},     // four billion elements announced
      {bytes({0xDF, 0xFF, 0xFF, 0xFF, 0xFF, 0xA1}), invalid},
      {bytes({0x92, 0x01}), invalid},                       // short array
      {bytes({0xC0, 0xC0}), "bytes extras após o MessagePack"},
      {Bytes(1025, 0x91) + bytes({0xC0}), invalid},        // 1,025 levels
  };
  for (const auto& b : bad) {
    auto v = from_msgpack(b.in);
    ASSERT_FALSE(v.ok()) << b.text;
    EXPECT_EQ(v.error().kind(), ProtocolError::Kind::InvalidMessage);
    EXPECT_EQ(v.error().text(), b.text);
  }
  // 1,024 open arrays of four billion announced elements each, then a bad byte.
  Bytes claims;
  // Each header is five bytes, about 5 KiB in all, so reserving memory from the announced counts
  // would be out of all proportion to the input. This depth is itself allowed, so the nesting
  // limit is not what refuses it.
  for (int i = 0; i < 1024; ++i) claims = claims + bytes({0xDD, 0xFF, 0xFF, 0xFF, 0xFF});
  EXPECT_EQ(from_msgpack(claims + bytes({0xC1})).error().text(), invalid);

  auto deep = from_msgpack(Bytes(1024, 0x91) + bytes({0xC0}));
  EXPECT_TRUE(deep.ok());
}

TEST(State, UnpackState) {
  const Bytes map = bytes({0x81, 0xA1, 'a', 0x01});
  const Bytes deflated = testing::deflate_raw(map);
  // The first byte selects the form: 0x00 is plain MessagePack and 0x01 is raw deflate, while 0x02
  // or an empty input is an unknown format. A deflate stream that lacks just its last byte must be
  // an error too, not a partial state.
  struct Case {
    Bytes packed;
    const char* expected;
  } cases[] = {
      {bytes({0x00, 0x80}), "{}"},
      {bytes({0x00}) + map, R"({"a":1})"},
      {bytes({0x01}) + deflated, R"({"a":1})"},
      {bytes({0x00, 0x80, 0x00}), "bytes extras após o MessagePack"},
      {bytes({0x02, 0x80}), "estado com formato desconhecido"},
      {bytes({}), "estado com formato desconhecido"},
      {bytes({0x00}), "MessagePack inválido"},
      {bytes({0x01, 0xFF, 0xFF}), "estado comprimido inválido"},
      {bytes({0x01}) + Bytes(deflated.begin(), deflated.end() - 1),
       "estado comprimido inválido"},
  };
  for (const auto& c : cases) EXPECT_EQ(msg(unpack_state(c.packed)), c.expected);

  // Plain: the limit is checked before decoding.
  Bytes exact = bytes({0x00, 0xDB, 0x00, 0x3F, 0xFF, 0xFB}) + Bytes(STATE_MAX_BYTES - 5, 'a');
  // The header announces 0x003FFFFB = 4,194,299 text bytes, which with its own 5 bytes makes the
  // limit of 4,194,304; the format byte is not counted, hence the + 1. The length bytes are
  // written by hand and must follow a change of STATE_MAX_BYTES.
  ASSERT_EQ(exact.size(), STATE_MAX_BYTES + 1);
  EXPECT_TRUE(unpack_state(exact).ok());
  Bytes over = bytes({0x00, 0xDB, 0x00, 0x3F, 0xFF, 0xFC}) + Bytes(STATE_MAX_BYTES - 4, 'a');
  EXPECT_EQ(msg(unpack_state(over)), "estado com formato desconhecido");

  // Compressed: at the limit is fine, one byte more is refused while inflating.
  Bytes at_limit = bytes({0xDB, 0x00, 0x3F, 0xFF, 0xFB}) + Bytes(STATE_MAX_BYTES - 5, 'a');
  EXPECT_TRUE(unpack_state(bytes({0x01}) + testing::deflate_raw(at_limit)).ok());
  // Without the limit this extra nil would be reported as trailing bytes; the expected text shows
  // that inflating gave up first.
  at_limit.push_back(0xC0);
  EXPECT_EQ(msg(unpack_state(bytes({0x01}) + testing::deflate_raw(at_limit))), "estado comprimido inválido");
  // A bomb: 32 MiB of zeros in a few dozen KiB.
  EXPECT_EQ(msg(unpack_state(bytes({0x01}) + testing::deflate_raw(Bytes(32u << 20, 0), 9))),
            "estado comprimido inválido");
}

TEST(State, PackCommand) {
  auto move = pack_command(json(R"({"type":"move"})"));
  ASSERT_TRUE(move.ok());
  EXPECT_EQ(*move, bytes({0x81, 0xA4, 't', 'y', 'p', 'e', 0xA4, 'm', 'o', 'v', 'e'}));

  for (const char* bad : {R"({"kind":"move"})", R"({"type":1})", R"(["type"])", "null"}) {
    auto r = pack_command(json(bad));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.message(), "mensagem inválida: comando precisa ser objeto com type") << bad;
  }
  // {"type": "t", "x": <str>}: 1 + 5 + 2 + 2 + 3 (str 16 header) + n bytes.
  auto command = [](std::size_t n) {
    return Value(Object{{"type", "t"}, {"x", std::string(n, 'a')}});
  };
  // The 13 fixed bytes leave 1523 for the text, which is above 255 and so does need the 3-byte
  // header counted above; the limit of 1536 is inclusive.
  auto exact = pack_command(command(1536 - 13));
  ASSERT_TRUE(exact.ok());
  EXPECT_EQ(exact->size(), 1536u);
  auto over = pack_command(command(1537 - 13));
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error().text(), "comando longo demais");
}

TEST(State, MapHashHashesCanonicalCompactJson) {
  // No spaces and sorted keys, so both spellings below reduce to this text. 1.0 keeps its decimal
  // point and therefore hashes differently from 1.
  const std::string text = R"({"a":[true,null],"b":1})";
  ASSERT_EQ(text.size(), 23u);
  const Digest expected = sha256(bytes(text));
  EXPECT_EQ(map_hash(json(R"({"b": 1, "a": [true, null]})")), expected);
  EXPECT_EQ(map_hash(json(R"({"a": [true, null], "b": 1})")), expected);
  EXPECT_NE(map_hash(json(R"({"a": [true, null], "b": 1.0})")), expected);

  // Doubles switch to an exponent at the extremes: 1e20 is written out with a trailing .0 but 1e21
  // is not, and 0.000001 stays decimal while 1.5e-7 does not. In texts 0x7F, the slash and é pass
  // unescaped. Changing one of these forms would change the hash of an unchanged map.
  struct Case {
    Value value;
    std::string text;
  } cases[] = {
      {Value(1.0), "1.0"},
      {Value(-0.0), "-0.0"},
      {Value(0.1), "0.1"},
      {Value(1e21), "1e21"},
      {Value(1e20), "100000000000000000000.0"},
      {Value(1.5e-7), "1.5e-7"},
      {Value(0.000001), "0.000001"},
      {Value(5e-324), "5e-324"},
      {Value(18446744073709551615ULL), "18446744073709551615"},
      {Value(static_cast<long long>(INT64_MIN)), "-9223372036854775808"},
      {Value(std::string("q\"b\\s/\b\f\n\r\t\x01\x1f\x7f é")), "\"q\\\"b\\\\s/\\b\\f\\n\\r\\t\\u0001\\u001f\x7f é\""},
      {json(R"({"é":{},"z":[],"Z":[{"y":1,"x":2}]})"), R"({"Z":[{"x":2,"y":1}],"z":[],"é":{}})"},
  };
  for (const auto& c : cases) {
    std::string out;
    write_canonical_json(out, c.value);
    EXPECT_EQ(out, c.text);
    EXPECT_EQ(map_hash(c.value), sha256(bytes(c.text)));
  }
  // Escapes at every position of long and short texts, against the general writer.
  for (const char special : {'"', '\\', '\n', '\x01', '\x1f', '\x7f', ' '}) {
    for (std::size_t len = 1; len <= 24; ++len) {
      for (std::size_t at = 0; at < len; ++at) {
        std::string text(len, 'a');
        text[at] = special;
        // Both bytes of é are written after the special one, so the text stays valid UTF-8 even
        // where they land on it.
        if (len > 10) text[len - 3] = '\xC3', text[len - 2] = '\xA9';
        std::string out;
        write_canonical_json(out, Value(text));
        ASSERT_EQ(out, to_json(Value(text))) << len << " " << at;
      }
    }
  }
  for (std::uint64_t n : {0ull, 9ull, 10ull, 99ull, 100ull, 999ull, 1000ull, 18446744073709551615ull}) {
    std::string out;
    write_canonical_json(out, Value(static_cast<unsigned long long>(n)));
    EXPECT_EQ(out, std::to_string(n));
  }

  // Sorting reaches objects inside arrays, while the order of array elements is kept; the sorted
  // copy still compares equal to the document.
  const Value doc = json(R"({"b":{"d":1,"c":[{"z":1,"a":2}]},"a":0})");
  EXPECT_EQ(to_json(canonical(doc)), R"({"a":0,"b":{"c":[{"a":2,"z":1}],"d":1}})");
  EXPECT_EQ(canonical(doc), doc);
}

// Large documents are hashed in pieces while they are written: pieces must
// join seamlessly wherever they break, also inside a text longer than a piece.
TEST(State, MapHashOfLargeDocumentsEqualsTheHashOfTheirText) {
  // The two larger sizes exceed the 65,536 used in the size check below, so that one text alone
  // spans several pieces; with 0 the inserted text is just the newline.
  for (const std::size_t long_text : {std::size_t{0}, std::size_t{70000}, std::size_t{300000}}) {
    Array tiles;
    for (int i = 0; i < 9000; ++i) {
      tiles.emplace_back(Object{{"x", Value(i)}, {"y", Value(-i)}, {"g", Value("chão \"" + std::to_string(i))},
                                {"f", Value(i * 0.25)}});
      if (i == 4321) tiles.emplace_back(std::string(long_text, 'q') + "\n");
    }
    const Value doc(Object{{"floors", Value(std::move(tiles))}});
    std::string text;
    write_canonical_json(text, doc);
    ASSERT_GT(text.size(), 3u * 65536) << long_text;
    EXPECT_EQ(map_hash(doc), sha256(bytes(text))) << long_text;
  }
}

// The canonical writer takes shortcuts (word-wide escape checks, texts
// copied with overlapping loads, a cursor checked once per element, pieces
// hashed on another thread); the general JSON writer takes none. Random
// documents with texts of every short length and the awkward bytes at random
// places must come out the same from both.
TEST(State, CanonicalTextAgreesWithTheGeneralWriterOnRandomDocuments) {
  // The fixed seed repeats the same sequence on each run, so a reported round can be reproduced.
  // Unsigned products wrap modulo 2^64, as this generator needs, and next takes the high bits
  // because the low ones repeat after short periods.
  std::uint64_t seed = 0x9E3779B97F4A7C15ull;
  const auto next = [&seed](std::uint64_t bound) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return (seed >> 33) % bound;
  };
  const char* const pieces[] = {"a", "z", "0", " ", "\"", "\\", "\n", "\t", "\x01", "\x1f", "\x7f", "é", "€", "/"};
  const auto text = [&](std::size_t longest) {
    std::string out;
    const std::size_t n = next(longest + 1);
    for (std::size_t i = 0; i < n; ++i) out += next(4) == 0 ? pieces[next(std::size(pieces))] : "k";
    return out;
  };
  // std::function lets the lambda call itself. Beyond depth 3 the draw is limited to the six
  // scalar cases, so containers nest at most four deep and the recursion ends.
  std::function<Value(int)> make = [&](int depth) -> Value {
    switch (next(depth > 3 ? 6 : 8)) {
      case 0: return Value(nullptr);
      case 1: return Value(next(2) == 1);
      case 2: return Value(static_cast<unsigned long long>(next(3) == 0 ? seed : next(2000)));
      case 3: return Value(-1 - static_cast<long long>(next(1u << 20)));
      case 4: return Value(static_cast<double>(next(100000)) / 64.0 - 700.0);
      case 5: return Value(text(40));
      case 6: {
        Array items;
        for (std::uint64_t i = next(7); i > 0; --i) items.push_back(make(depth + 1));
        return Value(std::move(items));
      }
      default: {
        Object members;
        for (std::uint64_t i = next(7); i > 0; --i) members.set(text(20), make(depth + 1));
        return Value(std::move(members));
      }
    }
  };
  for (int round = 0; round < 400; ++round) {
    const Value doc = make(0);
    const std::string expected = to_json(doc);
    std::string out;
    write_canonical_json(out, doc);
    ASSERT_EQ(out, expected) << round;
    ASSERT_EQ(map_hash(doc), sha256(bytes(expected))) << round;
  }
}

// The shipped map, hashed, against the general writer's text of it.
TEST(State, MapHashOfTheShippedMapIsTheHashOfItsText) {
  std::ifstream in(std::string(DUSKMOOR_SOURCE_DIR) + "/src/maps/dovoduder.json", std::ios::binary);
  ASSERT_TRUE(in) << "src/maps/dovoduder.json";
  // The extra parentheses keep this from being parsed as a function declaration.
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const Value map = json(file);
  const std::string text = to_json(map);
  // A failed parse would leave map null, with a text of four characters; this stops the test
  // before the hash comparison could pass on it.
  ASSERT_GT(text.size(), std::size_t{1} << 20);
  EXPECT_EQ(map_hash(map), sha256(bytes(text)));
}

}  // namespace
}  // namespace duskmoor::protocol
