/*
 * Checks the two stages that a frame document passes: read_frame turns JSON into a Frame and names
 * the member that has the wrong type or is missing, then validate refuses values that are out of
 * range with one fixed message per kind of fault. The json and doc helpers build the input, and
 * outcome runs both stages and reduces them to one string for table rows. Which stage reports a
 * fault is part of what is tested, so moving a check from one to the other changes the expected
 * texts here.
 */
#include <gtest/gtest.h>

#include "engine/frame.hpp"
#include "protocol/json.hpp"

namespace duskmoor::engine {
namespace {

// Text that doesn't parse is reported as a mistake in the test and yields a default Value, so that
// the caller can go on.
Value json(std::string_view text) {
  auto v = parse_json(text);
  EXPECT_TRUE(v.ok()) << (v.ok() ? "" : v.message());
  return v.ok() ? *v : Value();
}

// A frame document with `extra` members spliced in after the required ones.
std::string doc(std::string_view extra, std::string_view commands = "[]") {
  // The comma is added just when extra has text, since a trailing comma before the brace wouldn't
  // be valid JSON.
  return std::string(R"({"width":240,"height":176,"commands":)") + std::string(commands) +
         (extra.empty() ? "" : ",") + std::string(extra) + "}";
}

// Errors of the reader get a prefix, so a document refused while reading can't pass for one
// refused by validate, whose message stands alone.
std::string outcome(std::string_view text) {
  auto frame = read_frame(json(text));
  if (!frame) return "leitura: " + frame.message();
  auto valid = frame->validate();
  return valid ? "ok" : valid.message();
}

// Everything but width, height and commands may be left out: optional parts are then empty,
// strings are empty and flags are false.
TEST(Frame, MinimalFrameTakesDefaults) {
  auto frame = read_frame(json(doc("")));
  ASSERT_TRUE(frame.ok()) << frame.message();
  EXPECT_TRUE(frame->validate().ok());
  EXPECT_EQ(frame->width, 240u);
  EXPECT_TRUE(frame->overlay.empty());
  EXPECT_FALSE(frame->lightmap || frame->ui || frame->layout || frame->open_url || frame->save_settings);
  EXPECT_EQ(frame->title, "");
  EXPECT_EQ(frame->mode, "");
  EXPECT_FALSE(frame->text_input || frame->quit || frame->restart);
  EXPECT_TRUE(frame->requests.empty() && frame->world.empty());
}

TEST(Frame, ReadsEveryMember) {
  // Covers each optional member at once. Names in camel case in the document land in snake case
  // fields, such as openUrl in open_url.
  auto frame = read_frame(json(doc(
      R"("overlay":[{"kind":"rect","x":1,"y":2,"w":3,"h":4,"color":[1,2,3,4]}],
         "lightmap":{"width":1,"height":1,"pixels":[1,2,3,4]},
         "title":"T","mode":"game","textInput":true,"openUrl":"u","quit":true,"restart":false,
         "requests":[{"id":1}],"world":[{"op":"disconnect"}],"saveSettings":{"volume":3},
         "layout":{"uiScale":2,"world":{"x":1,"y":2,"w":30,"h":40,"scale":1.5,"integer":true}},
         "ui":{"width":480,"height":352,"commands":[
            {"kind":"text","text":"olá","x":1,"y":2,"color":[1,2,3,4],"font":"ui"},
            {"kind":"image","image":"logo","x":0,"y":0,"w":5,"h":5,"uv":[0,0,1,0,0,1,1,1],"color":[9,9,9,9]}],
          "backdrop":[{"kind":"sprite","x":0,"y":0,"w":16,"h":16,"uv":[0,0,0.5,0,0,0.5,0.5,0.5],"color":[255,255,255,255]}]})")));
  ASSERT_TRUE(frame.ok()) << frame.message();
  EXPECT_TRUE(frame->validate().ok());
  ASSERT_EQ(frame->overlay.size(), 1u);
  EXPECT_EQ(frame->overlay[0].kind, Command::Kind::Rect);
  EXPECT_EQ(frame->overlay[0].h, 4.0f);
  EXPECT_EQ(frame->lightmap->pixels, (std::vector<std::uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(frame->title, "T");
  EXPECT_TRUE(frame->text_input && frame->quit);
  EXPECT_EQ(*frame->open_url, "u");
  EXPECT_EQ(frame->requests.size(), 1u);
  // World actions, requests and settings stay as JSON values in the frame; nothing of their inner
  // form is read into a type.
  EXPECT_EQ(frame->world[0].find("op")->as_string(), "disconnect");
  EXPECT_EQ(frame->save_settings->find("volume")->as_uint(), 3u);
  EXPECT_EQ(frame->layout->world.scale, 1.5f);
  EXPECT_TRUE(frame->layout->world.integer);
  const Command& text = frame->ui->commands[0];
  EXPECT_EQ(text.kind, Command::Kind::Text);
  // The text command gives no scale, and 1 is filled in. Its font member set to "ui" becomes the
  // ui_font flag.
  EXPECT_EQ(text.scale, 1.0f);
  EXPECT_TRUE(text.ui_font);
  // An image command keeps its image name in text.
  EXPECT_EQ(frame->ui->commands[1].text, "logo");
  EXPECT_EQ(frame->ui->backdrop[0].uv[2], 0.5f);
}

TEST(Frame, ReaderNamesTheMember) {
  // needle may stand anywhere in the message, which lets a row give just the member's path or the
  // reason; the common prefix is checked apart for every row.
  struct Row {
    std::string text;
    std::string needle;
  };
  // Widths must be unsigned 32-bit integers written as such: 240.0 and -1 fail, and so does
  // 4294967296, one more than the largest 32-bit value. Paths count from 0, so the fourth light
  // value, 256 or 1.5 where a byte is needed, is reported as pixels[3].
  const Row rows[] = {
      {R"({"width":240,"height":176})", "commands ausente"},
      {R"({"width":240.0,"height":176,"commands":[]})", "width deve ser um inteiro"},
      {R"({"width":-1,"height":176,"commands":[]})", "width deve ser um inteiro"},
      {R"({"width":4294967296,"height":176,"commands":[]})", "width deve ser um inteiro"},
      // An empty Lua table without the array marker arrives as an object.
      {doc("", "{}"), "commands deve ser uma lista"},
      {doc(R"("requests":{})"), "requests deve ser uma lista"},
      {doc("", R"([{"kind":"rect","x":0,"y":0,"w":1,"h":1,"color":[1,2,3]}])"), "commands[0].color deve ser uma lista de 4"},
      {doc("", R"([{"kind":"rect","x":0,"y":0,"w":1,"h":1,"color":{}}])"), "commands[0].color"},
      {doc("", R"([{"x":0}])"), "commands[0].kind ausente"},
      {doc("", R"([{"kind":"circle"}])"), "commands[0].kind desconhecido: circle"},
      {doc("", R"([{"kind":"sprite","x":0,"y":0,"w":1,"h":1,"uv":[0,0,0,0,0,0,0],"color":[0,0,0,0]}])"), "commands[0].uv"},
      {doc("", R"([{"kind":"text","x":0,"y":"a","text":"","color":[0,0,0,0]}])"), "commands[0].y deve ser um número"},
      {doc(R"("lightmap":{"width":1,"height":1,"pixels":[1,2,3,256]})"), "lightmap.pixels[3]"},
      {doc(R"("lightmap":{"width":1,"height":1,"pixels":[1,2,3,1.5]})"), "lightmap.pixels[3]"},
      {doc(R"("ui":{"width":1,"height":1,"commands":[],"backdrop":[{"kind":"rect"}]})"), "ui.backdrop[0].x ausente"},
      {doc(R"("layout":{"uiScale":1,"world":{"x":0,"y":0,"w":1,"h":1}})"), "layout.world.scale ausente"},
      {doc(R"("textInput":1)"), "textInput deve ser booleano"},
      {"[]", "Frame Lua inválido: deve ser um objeto"},
  };
  for (const Row& row : rows) {
    auto frame = read_frame(json(row.text));
    ASSERT_FALSE(frame.ok()) << row.text;
    EXPECT_NE(frame.message().find(row.needle), std::string::npos) << row.text << " -> " << frame.message();
    EXPECT_EQ(frame.message().rfind("Frame Lua inválido: ", 0), 0u) << frame.message();
  }
}

TEST(Frame, ValidationCases) {
  // The marks %W and %A are replaced by raw JSON text, not by numbers, so that spellings such as
  // -0.0 and 1e39 reach the parser unchanged.
  const std::string rect = R"({"kind":"rect","x":0,"y":0,"w":%W,"h":1,"color":[0,0,0,%A]})";
  auto rect_with = [&](std::string w, std::string a) {
    std::string r = rect;
    r.replace(r.find("%W"), 2, w);
    r.replace(r.find("%A"), 2, a);
    return "[" + r + "]";
  };
  // Sets the first uv value and the first colour part together, so one document can break both
  // rules and show which is checked first.
  auto sprite = [](std::string uv0, std::string color0) {
    return R"([{"kind":"sprite","x":0,"y":0,"w":1,"h":1,"uv":[)" + uv0 + R"(,0,0,0,0,0,0,0],"color":[)" + color0 +
           ",0,0,0]}]";
  };
  // An empty scale leaves the member out and tests the default instead of a value.
  auto text = [](std::string scale) {
    return R"([{"kind":"text","text":"a","x":0,"y":0,"color":[0,0,0,0])" +
           (scale.empty() ? std::string() : ",\"scale\":" + scale) + "}]";
  };
  // The count n is separate from the size so that the two can disagree. A 2 x 2 light map needs 2
  // * 2 * 4 = 16 values, and 15 are refused.
  auto light = [](int w, int h, int n) {
    std::string pixels;
    for (int i = 0; i < n; ++i) pixels += (i ? ",0" : "0");
    return "\"lightmap\":{\"width\":" + std::to_string(w) + ",\"height\":" + std::to_string(h) + ",\"pixels\":[" +
           pixels + "]}";
  };
  const std::string BAD_DIM = "Dimensões inválidas no frame Lua";
  const std::string BAD_UI = "Camada de interface inválida no frame Lua";
  const std::string BAD_LAYOUT = "Layout inválido no frame Lua";
  const std::string BAD_UV = "UV inválida no frame Lua";
  const std::string BAD_SCALE = "Escala de fonte inválida no frame Lua";
  const std::string BAD_CMD = "Comando de desenho inválido no frame Lua";
  const std::string BAD_LIGHT = "Buffer de luz inválido no frame Lua";
  auto layout = [](std::string ui_scale, std::string scale) {
    return R"("layout":{"uiScale":)" + ui_scale + R"(,"world":{"x":0,"y":0,"w":10,"h":10,"scale":)" + scale + "}}";
  };
  // Rows sit on both sides of each limit. Frame sides go up to 4096, colours up to 255 with
  // fractions allowed, and text scale up to 16 but not 0. -0.0 passes as a width because it isn't
  // less than zero. 1.0000001 as a uv rounds to the next float above 1, not to 1, so it is still
  // refused. A light map of 0 x 1 with no values has a matching length, yet its zero side is
  // refused.
  const std::pair<std::string, std::string> rows[] = {
      {R"({"width":0,"height":1,"commands":[]})", BAD_DIM},
      {R"({"width":4097,"height":1,"commands":[]})", BAD_DIM},
      {R"({"width":4096,"height":4096,"commands":[]})", "ok"},
      {doc(R"("ui":{"width":0,"height":1,"commands":[]})"), BAD_UI},
      {doc(R"("ui":{"width":16384,"height":16384.5,"commands":[]})"), BAD_UI},
      {doc(layout("0.5", "1")), BAD_LAYOUT},
      {doc(layout("16", "64")), "ok"},
      {doc(layout("1", "64.1")), BAD_LAYOUT},
      {doc("", rect_with("0", "0")), "ok"},
      {doc("", rect_with("-1", "0")), BAD_CMD},
      {doc("", rect_with("-0.0", "0")), "ok"},
      {doc("", rect_with("1", "255.5")), BAD_CMD},
      {doc("", rect_with("1", "254.5")), "ok"},
      {doc("", rect_with("1e39", "0")), BAD_CMD},  // beyond f32: infinite
      {doc("", sprite("1.0000001", "300")), BAD_UV},  // uv is checked before colour
      {doc("", sprite("1", "300")), BAD_CMD},
      {doc("", text("")), "ok"},
      {doc("", text("16")), "ok"},
      {doc("", text("16.5")), BAD_SCALE},
      {doc("", text("0")), BAD_SCALE},
      {doc(light(2, 2, 16)), "ok"},
      {doc(light(2, 2, 15)), BAD_LIGHT},
      {doc(light(0, 1, 0)), BAD_LIGHT},
      // An invalid backdrop command is found even with no other command.
      {doc(R"("ui":{"width":1,"height":1,"commands":[],"backdrop":)" + rect_with("-2", "0") + "}"), BAD_CMD},
      // Order: world commands before the light map.
      {doc(light(2, 2, 3), rect_with("-1", "0")), BAD_CMD},
  };
  // EXPECT lets the remaining rows run after a mismatch, and the document is printed to tell which
  // row failed.
  for (const auto& [text_doc, expected] : rows) EXPECT_EQ(outcome(text_doc), expected) << text_doc;
}

TEST(Frame, ConsumingReadMovesRequestsOut) {
  // The value gets a name so that std::move can hand it over openly; v isn't read again after
  // that. The request and its members must arrive whole in the frame.
  Value v = json(doc(R"("requests":[{"id":7,"path":"/v1/worlds"}])"));
  auto frame = read_frame(std::move(v));
  ASSERT_TRUE(frame.ok());
  EXPECT_EQ(frame->requests[0].find("id")->as_uint(), 7u);
}

}  // namespace
}  // namespace duskmoor::engine
