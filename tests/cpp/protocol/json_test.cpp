/*
 * Fixes what callers can observe of the JSON parser, its compact and indented writers, and the
 * float formatter. Parsing is checked for the number kinds it picks, the key order it produces,
 * its nesting limit and the exact place and text of each error. The writers are compared with
 * literal text, and the indented form is parsed again to show that nothing is lost.
 */
#include <gtest/gtest.h>

#include "protocol/float_text.hpp"
#include "protocol/json.hpp"

namespace duskmoor {
namespace {

TEST(Json, NumbersKeepTheirKind) {
  auto v = parse_json(R"([3, 3.0, -3, 18446744073709551615, -9223372036854775808, 1e2])");
  ASSERT_TRUE(v.ok()) << v.message();
  const Array& a = v->as_array();
  // The spelling decides the kind: a fraction or exponent makes a Float, so 1e2 is not an integer,
  // and a minus sign makes an Int. The last check shows that 3 and 3.0 are unequal, so equality
  // elsewhere also compares kinds.
  EXPECT_EQ(a[0].kind(), Value::Kind::UInt);
  EXPECT_EQ(a[1].kind(), Value::Kind::Float);
  EXPECT_EQ(a[2].kind(), Value::Kind::Int);
  EXPECT_EQ(a[3].as_uint(), 18446744073709551615ULL);
  EXPECT_EQ(a[4].as_negative(), INT64_MIN);
  EXPECT_EQ(a[5].kind(), Value::Kind::Float);
  EXPECT_NE(a[0], a[1]);
}

TEST(Json, ObjectsAreSortedAndLaterKeyWins) {
  auto v = parse_json(R"({"b": 1, "a": 2, "b": 3, "é": 4, "Z": 5})");
  ASSERT_TRUE(v.ok());
  // Keys sort by their bytes, not alphabetically: Z is 0x5A, a is 0x61, and é starts with 0xC3 in
  // UTF-8.
  EXPECT_EQ(to_json(*v), R"({"Z":5,"a":2,"b":3,"é":4})");
}

TEST(Json, ErrorsNameLineAndColumn) {
  // Lines and columns count from 1. Text that stops early is reported one past its last character:
  // "[1, 2" has five, so column 6. In the first case column 11 is the newline standing where the
  // "e" of "true" should be.
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"{\n  \"a\": tru\n}", "JSON inválido na linha 2, coluna 11: sintaxe inválida"},
      {"[1, 2", "JSON inválido na linha 1, coluna 6: fim inesperado do texto"},
      {"", "JSON inválido na linha 1, coluna 1: fim inesperado do texto"},
      {"[1e999]", "JSON inválido na linha 1, coluna 6: número fora do intervalo"},
      {"\"\xff\"", "JSON inválido na linha 1, coluna 2: UTF-8 inválido em texto"},
      {"[1] x", "JSON inválido na linha 1, coluna 5: sintaxe inválida"},
      // Inside a string: each fault has its own reason, the rest is syntax.
      {"\"a\x01\"", "JSON inválido na linha 1, coluna 3: caractere de controle em texto"},
      {"\"\\ud800x\"", "JSON inválido na linha 1, coluna 8: UTF-8 inválido em texto"},
      {"\"\\ud800\\u0041\"", "JSON inválido na linha 1, coluna 13: UTF-8 inválido em texto"},
      {"\"\\udc00\"", "JSON inválido na linha 1, coluna 7: UTF-8 inválido em texto"},
      {"\"\\x\"", "JSON inválido na linha 1, coluna 3: sintaxe inválida"},
      {"\"abc", "JSON inválido na linha 1, coluna 5: sintaxe inválida"},
      // At the end: cut short between tokens, or wrong as it stands.
      {"[1,", "JSON inválido na linha 1, coluna 4: fim inesperado do texto"},
      {"tru", "JSON inválido na linha 1, coluna 4: sintaxe inválida"},
      {"1e", "JSON inválido na linha 1, coluna 3: sintaxe inválida"},
      {"[1 2", "JSON inválido na linha 1, coluna 4: sintaxe inválida"},
  };
  for (const auto& c : cases) {
    auto v = parse_json(c.text);
    ASSERT_FALSE(v.ok()) << c.text;
    EXPECT_EQ(v.message(), c.message) << c.text;
  }
}

TEST(Json, DepthIsBounded) {
  std::string deep(JSON_MAX_DEPTH, '[');
  deep += std::string(JSON_MAX_DEPTH, ']');
  EXPECT_TRUE(parse_json(deep).ok());
  // The accepted text wrapped in one more array is exactly one level over the limit.
  auto too_deep = parse_json("[" + deep + "]");
  ASSERT_FALSE(too_deep.ok());
  EXPECT_NE(too_deep.message().find("aninhamento profundo demais"), std::string::npos);
}

TEST(Json, WritersCompactAndIndented) {
  Value v(Object{{"list", Array{1, 2.5, Value(), "x\"\n\x01"}}, {"empty", Array{}}, {"obj", Object{}}});
  EXPECT_EQ(to_json(v), R"({"empty":[],"list":[1,2.5,null,"x\"\n\u0001"],"obj":{}})");
  EXPECT_EQ(to_json_pretty(v),
            "{\n  \"empty\": [],\n  \"list\": [\n    1,\n    2.5,\n    null,\n    \"x\\\"\\n\\u0001\"\n  ],\n"
            "  \"obj\": {}\n}");
  auto back = parse_json(to_json_pretty(v));
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(*back, v);
}

// Values from 1e-6 up to but not including 1e21 are written without an exponent, and whole ones
// get ".0" so that they parse back as Float. Exponent forms get no ".0". Zeros fill the places
// after the shortest digits that identify the value, as in 123456789012345680000.0.
TEST(FloatText, JsonLayout) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0.0, "0.0"},         {-0.0, "-0.0"},       {1.0, "1.0"},
      {25.0, "25.0"},       {1e20, "100000000000000000000.0"},
      {12.34, "12.34"},     {1.5, "1.5"},         {0.001234, "0.001234"},
      {1e-6, "0.000001"},   {1e21, "1e21"},       {1e-7, "1e-7"},
      {5e-324, "5e-324"},   {1.2345678901234568e21, "1.2345678901234568e21"},
      {1.5e-7, "1.5e-7"},   {-2.5, "-2.5"},       {0.1, "0.1"},
      {123456789012345680000.0, "123456789012345680000.0"},
  };
  for (const auto& c : cases) EXPECT_EQ(float_json(c.value), c.text) << c.text;
}

TEST(FloatText, KeyLayout) {
  // Unlike the JSON layout, a whole number drops its ".0" here.
  EXPECT_EQ(float_key_text(2.0), "2");
  EXPECT_EQ(float_key_text(1.5), "1.5");
  EXPECT_EQ(float_key_text(-3.0), "-3");
  EXPECT_EQ(float_key_text(0.1), "0.1");
}

}  // namespace
}  // namespace duskmoor
