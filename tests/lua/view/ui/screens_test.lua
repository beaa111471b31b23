local T = require("testing")
local kit = require("view.ui.kit")
local screens = require("view.ui.screens")
local settings = require("view.settings")

local function finite(v)
  return type(v) == "number" and v == v and v > -math.huge and v < math.huge
end

-- The checks the host's frame validation makes of each UI command.
local function checkCommands(list)
  for i, c in ipairs(list) do
    local where = "comando " .. i
    T.ok(finite(c.x) and finite(c.y), where)
    if c.kind ~= "text" then T.ok(finite(c.w) and finite(c.h) and c.w >= 0 and c.h >= 0, where) end
    if c.kind == "text" then
      T.ok(type(c.text) == "string" and utf8.len(c.text) ~= nil, where)
      T.ok(finite(c.scale) and c.scale > 0 and c.scale <= 16, where)
    end
    T.eq(#c.color, 4, where)
    for _, v in ipairs(c.color) do T.ok(finite(v) and v >= 0 and v <= 255, where) end
    if c.uv then
      T.eq(#c.uv, 8, where)
      for _, v in ipairs(c.uv) do T.ok(finite(v) and v >= 0 and v <= 1, where) end
    end
  end
end

local function texts(list)
  local out = {}
  for _, c in ipairs(list) do
    if c.kind == "text" and not c.shadow then out[c.text] = true end
  end
  return out
end

local function context(over)
  local ctx = {
    screen = { width = 480, height = 352 }, uiScale = 2, screenName = "login", values = {}, focus = 1,
    touched = {}, characters = {}, worlds = {}, worldIndex = 1, clockMs = 0, settings = settings.normalize(nil),
  }
  for k, v in pairs(over or {}) do ctx[k] = v end
  return ctx
end

local function characters(n)
  local list = {}
  for i = 1, n do list[i] = { id = i, name = "Herói " .. i, level = i, world = "Duskmoor" } end
  return list
end

T.case("portraits: seed from the id, numeric text or the name", function()
  T.each({
    { { id = 7 }, "td_portrait_witch_3f" },
    { { id = 7.9 }, "td_portrait_witch_3f" },
    { { id = "12" }, "td_portrait_cleric_3m" },
    { { id = -3 }, "td_portrait_witch_3f" },
    { { name = "ab" }, "td_portrait_paladin_1f" },
    { { id = 0 / 0, name = "ab" }, "td_portrait_paladin_1f" },
    { { id = "x", name = "ab" }, "td_portrait_paladin_1f" },
    { { id = 1e300, name = "ab" }, "td_portrait_paladin_1f" },
    { {}, "td_portrait_fighter_1m" },
  }, function(row)
    T.eq(screens.portraitOf(row[1]), row[2])
  end)
end)

T.case("validation messages of the login fields", function()
  T.eq(screens.validate("login", {}), { account = "Informe a conta", password = "Informe a senha" })
  T.eq(screens.validate("login", { account = "a", password = "b" }), {})
  T.eq(screens.validate("characters", nil), {})
end)

T.case("character list: rows that fit, the count line and the highlighted row in view", function()
  T.each({
    { 300, nil, 10, "1–5 de 10 personagens", 1, 5 },
    { 300, 8, 10, "4–8 de 10 personagens", 4, 8 },
    { 704, 1, 3, nil, 1, 3 },
    { 704, 99, 3, nil, 1, 3 },
  }, function(row)
    local ctx = context({ screen = { width = 480, height = row[1] }, screenName = "characters",
                          characters = characters(row[3]), selected = row[2] })
    local list = screens.build(ctx)
    checkCommands(list)
    if row[4] then T.ok(texts(list)[row[4]], row[4]) end
    local rows = {}
    for _, area in ipairs(ctx.widgets) do
      local n = area.id:match("^character:(%d+)$")
      if n then rows[#rows + 1] = tonumber(n) end
    end
    T.eq(rows[1], row[5])
    T.eq(rows[#rows], row[6])
  end)
end)

T.case("no characters: the empty note and a disabled enter button", function()
  local ctx = context({ screenName = "characters" })
  local list = screens.build(ctx)
  T.ok(texts(list)["Nenhum personagem ainda"])
  T.ok(texts(list)["Entrar no mundo"])
  local ids = {}
  for _, area in ipairs(ctx.widgets) do ids[area.id] = true end
  T.no(ids.enterCharacter)
  T.ok(ids.logout and ids.goNewCharacter and ids.settings)
end)

T.case("update line on the login screen", function()
  T.each({
    { { state = "downloading", done = 5, total = 0 }, "Atualizando 0%..." },
    { { state = "downloading", done = 50, total = 200 }, "Atualizando 25%..." },
    { { state = "downloading", done = 500, total = 100 }, "Atualizando 100%..." },
    { { state = "downloading", done = "x", total = 0 / 0 }, "Atualizando 0%..." },
    { { state = "ready" }, "Reiniciar e atualizar" },
    { { state = "error" }, "Sem atualização (offline)" },
  }, function(row)
    local list = screens.build(context({ update = row[1] }))
    checkCommands(list)
    T.ok(texts(list)[row[2]], row[2])
  end)
end)

T.case("login card: fields, errors once touched, masked password and hostile values", function()
  local ctx = context({ values = { account = "conta\xff", password = "segredo" }, focus = 2 })
  local list = screens.build(ctx)
  checkCommands(list)
  local t = texts(list)
  T.ok(t["conta?"] and t["*******"] and t["ver"] and t["Entrar"] and t["Jogar offline"])
  T.no(t["segredo"])
  T.no(t["Informe a conta"])
  list = screens.build(context({ touched = { account = true, password = true }, showPassword = true,
                                 values = { password = "segredo" } }))
  t = texts(list)
  T.ok(t["Informe a conta"] and t["segredo"] and t["ocultar"])
  -- Tiny, huge and settings-covered screens still give valid commands.
  for _, size in ipairs({ { 1, 1 }, { 4096, 4096 }, { 360, 300 } }) do
    for _, name in ipairs({ "login", "characters" }) do
      local c = context({ screen = { width = size[1], height = size[2] }, screenName = name, settingsOpen = true,
                          characters = characters(3), status = { text = string.rep("erro ", 40), error = true },
                          clockMs = 1e15 })
      checkCommands(screens.build(c))
      T.eq(c.widgets[#c.widgets].id:sub(1, 4), "set:")
    end
  end
end)

-- The card's outline (one point larger than the card on every side) gives
-- its height.
local function cardHeight(ctx)
  local list = screens.build(ctx)
  for _, c in ipairs(list) do
    if c.kind == "rect" and c.color == kit.pixel.outline and c.w == screens.CARD_W[ctx.screenName] + 2 then
      return c.h - 2
    end
  end
  error("sem cartão")
end

T.case("the card's measured height follows every change that moves the body", function()
  local steps = {
    context(),
    context({ status = { text = "Entrando..." } }),
    context({ status = { text = string.rep("Servidor de login indisponível ", 3), error = true } }),
    context({ update = { state = "downloading", done = 1, total = 2 } }),
    context({ update = { state = "ready" } }),
    context({ screen = { width = 480, height = 300 } }),
    context({ screenName = "characters" }),
    context({ screenName = "characters", characters = characters(2) }),
    context({ screenName = "characters", characters = characters(9) }),
    context({ screenName = "characters", characters = characters(9), status = { text = "Conectando a Duskmoor..." } }),
    context({ screenName = "characters", characters = characters(9), screen = { width = 480, height = 704 } }),
    context(),
  }
  local heights = {}
  for i, ctx in ipairs(steps) do heights[i] = cardHeight(ctx) end
  for i, ctx in ipairs(steps) do
    -- New metrics force a fresh measure: it must agree with the kept one.
    kit.setFont(nil)
    T.eq(cardHeight(ctx), heights[i], "passo " .. i)
  end
  T.ok(heights[2] > heights[1] and heights[3] > heights[2] and heights[4] > heights[1] and heights[5] > heights[4])
  T.ok(heights[8] > heights[7])
  T.eq(heights[12], heights[1])
end)

T.case("the settings panel shows the values and offers every setting id", function()
  local ctx = context({ settingsOpen = true, settings = settings.normalize({ chatScale = 125, barMode = "head" }) })
  local list = screens.build(ctx)
  local t = texts(list)
  T.ok(t["Configurações"] and t["125%"] and t["80%"] and t["Barras finas sobre o personagem."])
  local ids = {}
  for _, area in ipairs(ctx.widgets) do ids[area.id] = true end
  for _, id in ipairs({ "set:scrim", "set:close", "set:toggle:showFps", "set:toggle:chatTime", "set:mode:arc",
                        "set:step:chatScale:1", "set:step:chatOpacity:-1" }) do
    T.ok(ids[id], id)
  end
  T.eq(ctx.widgets:hit(1, 1).id, "set:scrim")
  kit.setPointer(nil)
end)
