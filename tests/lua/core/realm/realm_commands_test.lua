-- Realm commands: dispatching, refusals with their reasons and texts, and
-- the events each group sends.
local T = require("testing")
local util = require("core.util")
local builder = require("core.map.builder")
local realm = require("core.realm")
local state = require("core.realm.state")
local inventory = require("core.inventory")

local function meadow(extra)
  local b = builder.createMapBuilder({ name = "prado" })
  b.fill(0, 0, 50, 50, 7, "grass")
  b.fill(0, 0, 50, 50, 8, "grass")
  b.playerStart(10, 10, 7, 4)
  if extra then extra(b) end
  return b.build()
end

local function place(R, id, x, y, z)
  local S, P = R.internal(), R.player(id)
  P.entity.x, P.entity.y, P.entity.z = x, y, z or 7
  state.place(S, P)
end

local function only(events, kind)
  local out = {}
  for _, e in ipairs(events) do
    if e.type == kind then out[#out + 1] = e end
  end
  return out
end

local function systemLines(R, id)
  local out = {}
  for _, e in ipairs(only(R.view(id).events, "chat")) do
    if e.channel == "system" then out[#out + 1] = { e.reason, e.text } end
  end
  return out
end

local function twoPlayers(extra)
  local R = realm.create({ map = meadow(extra) })
  R.join("a", { name = "Alice" })
  R.join("b", { name = "Bruno" })
  place(R, "a", 10, 10)
  place(R, "b", 12, 10)
  R.view("a")
  R.view("b")
  return R
end

T.case("the dispatcher: unknown players and commands, assertions become 'invalid'", function()
  local R = twoPlayers()
  T.eq(R.command("zz", { type = "attack" }), { ok = false, reason = "not-joined" })
  T.each({ { "fly" }, { 7 }, { { type = 7 } }, { { type = "fly" } } }, function(row)
    T.eq(R.command("a", row[1]), { ok = false, reason = "unknown-command" })
  end)
  T.eq(R.command("a", { type = "walkTo", position = { x = 1.5, y = 0, z = 7 } }),
    { ok = false, reason = "invalid", error = "Posição inválida" })
  T.eq(R.command("a", { type = "lootTake", corpseId = "corpse-1", index = 1 }).reason, "no-corpse")
  T.eq(R.command("a", { type = "unequip", slot = "tail" }), { ok = false, reason = "invalid", error = "Slot inválido" })
end)

T.case("select keeps only valid targets; a dead monster's tile selects nothing", function()
  local R = twoPlayers(function(b) b.spawn(11, 11, 7, "rat") end)
  T.eq(R.command("a", { type = "select", position = { x = 11, y = 11, z = 7 } }), true)
  T.eq(R.view("a").targetId, "creature-1")
  T.eq(R.view("a").autoAttack, true)
  R.index.list[1].health = 0
  R.index.at["11,11,7"] = nil
  T.eq(R.command("a", { type = "select", position = { x = 11, y = 11, z = 7 } }), false)
  local v = R.view("a")
  T.eq({ v.targetId, v.autoAttack }, { nil, false })
  T.eq(only(v.events, "target_selected")[1].targetId, nil)
  T.eq(R.command("a", { type = "select", id = "p:b" }), false, "PvP is off on both")
  R.command("a", { type = "setPvp", enabled = true })
  R.command("b", { type = "setPvp", enabled = true })
  T.eq(R.command("a", { type = "select", id = "p:b" }), true)
  T.eq(R.command("a", { type = "select", id = "p:a" }), false, "never oneself")
  T.eq(R.command("a", { type = "select", position = { x = "1" } }).error, "Posição de alvo inválida")
end)

T.case("turning PvP off 5 s after hitting a player waits 10 s more", function()
  local R = twoPlayers()
  place(R, "b", 11, 10)
  R.command("a", { type = "setPvp", enabled = true })
  R.command("b", { type = "setPvp", enabled = true })
  R.command("a", { type = "select", id = "p:b" })
  local blow = R.command("a", { type = "attack" })
  T.eq(blow.ok, true, blow.reason)
  R.command("a", { type = "cancelTarget" })
  for _ = 1, 100 do R.step(50) end
  T.eq(R.command("a", { type = "setPvp", enabled = false }), { ok = false, reason = "pvp-lock", retryMs = 10000 })
  T.eq(R.command("a", { type = "setPvp", enabled = "no" }), { ok = false, reason = "invalid" })
  T.eq(R.command("b", { type = "setPvp", enabled = true }), { ok = true, pvp = true })
end)

T.case("walkTo: here, a walk, no path", function()
  local R = twoPlayers(function(b) b.wall(30, 30, 7, "stone") end)
  T.eq(R.command("a", { type = "walkTo", position = { x = 10, y = 10, z = 7 } }), { ok = true, reason = "here" })
  T.eq(R.view("a").walkTarget, nil)
  T.eq(R.command("a", { type = "walkTo", position = { x = 10, y = 13, z = 7 } }), { ok = true, steps = 3 })
  T.eq(R.view("a").walkTarget, { x = 10, y = 13, z = 7 })
  T.eq(R.command("a", { type = "walkTo", position = { x = 30, y = 30, z = 7 } }), { ok = false, reason = "no-path" })
  T.eq(only(R.view("a").events, "walk_failed")[1].position, { x = 30, y = 30, z = 7 })
end)

T.case("walkTo: onto stairs, into a sealed room, through a door while it is open", function()
  local R = twoPlayers(function(b)
    b.stairs(10, 14, 7, "stairs-down", 0, 1)
    b.wallRect(20, 5, 24, 9, 7)
    b.wallRect(20, 15, 24, 19, 7)
    b.clear(20, 17, 7)
    b.item(20, 17, 7, "pack-door-wood-h")
  end)
  T.eq(R.command("a", { type = "walkTo", position = { x = 10, y = 14, z = 7 } }), { ok = true, steps = 4 })
  T.eq(R.command("a", { type = "walkTo", position = { x = 22, y = 7, z = 7 } }), { ok = false, reason = "no-path" })
  T.eq(R.command("a", { type = "walkTo", position = { x = 22, y = 17, z = 7 } }), { ok = false, reason = "no-path" },
    "the door is closed")
  R.internal().world.get(20, 17, 7).items[1].open = true
  T.eq(R.command("a", { type = "walkTo", position = { x = 22, y = 17, z = 7 } }).ok, true, "the door is open")
end)

T.case("lootAll with 5 items and 3 free cells takes 3, leaves 2, one inventory_full, one items_looted", function()
  local R = twoPlayers()
  local S = R.internal()
  local inv = R.player("a").inventory
  for t = 1, inv.unlocked do
    for s = 1, inventory.TAB_SIZE do inv.tabs[t].slots[tostring(s)] = { uid = 1000 + t * 100 + s, base = "dagger",
      name = "Adaga", rarity = "normal", itemLevel = 1, mods = {} } end
  end
  for s = 1, 3 do inv.tabs[2].slots[tostring(s)] = nil end
  local loot = util.array()
  for i = 1, 5 do loot[i] = S.factory.create("dagger", 1) end
  local corpse = S.corpses.add({ x = 11, y = 10, z = 7, kind = "rat", name = "Rato", items = loot }, S.clock)
  local r = R.command("a", { type = "lootAll", corpseId = corpse.id })
  T.eq(r, { ok = true, taken = 3, left = 2 })
  local events = R.view("a").events
  T.eq(#only(events, "inventory_full"), 1)
  T.eq(#only(events, "items_looted"), 1)
  T.eq(#only(events, "item_looted"), 3)
  T.eq(#corpse.items, 2)
  place(R, "a", 20, 20)
  T.eq(R.command("a", { type = "lootAll", corpseId = corpse.id }), { ok = false, reason = "too-far" })
  corpse.owner, corpse.lockUntil = "p:b", S.clock + 60000
  place(R, "a", 10, 10)
  T.eq(R.command("a", { type = "lootAll", corpseId = corpse.id }), { ok = false, reason = "not-yours" })
  T.eq(systemLines(R, "a"), { { "not-yours", "Este saque pertence a outro aventureiro (por enquanto)." } })
end)

T.case("chat: private by folded name, offline names, refusal texts", function()
  local R = twoPlayers()
  R.join("c", { name = "ALICE2" })
  local r = R.command("b", { type = "chat", channel = "private", to = "ALICE", text = "oi" })
  T.eq(r, { ok = true, heard = 1 })
  local got = only(R.view("a").events, "chat")[1]
  T.eq({ got.channel, got.mode, got.to, got.from, got.fromId, got.text, got.self }, { "private", "say", "Alice", "Bruno",
    "p:b", "oi", nil })
  T.eq(only(R.view("b").events, "chat")[1].self, true)
  T.eq(R.command("b", { type = "chat", text = "*Zé* oi" }).reason, "not-online")
  T.eq(systemLines(R, "b"), { { "not-online", "O jogador 'Zé' não está online." } })
  T.each({
    { { text = "" }, "empty", "Mensagem vazia." },
    { { text = string.rep("a", 256) }, "too-long", "Mensagem longa demais (máximo 255 caracteres)." },
    { { text = "a\1" }, "control", "A mensagem tem caracteres inválidos." },
    { { text = "a\xff" }, "control", "A mensagem tem caracteres inválidos." },
    { { text = "oi", channel = "radio" }, "bad-channel", "Canal desconhecido." },
    { { text = "oi", mode = "sing" }, "bad-mode", "Modo de fala desconhecido." },
    { { text = "oi", channel = "private" }, "no-target", "Informe o destinatário." },
    { { text = "oi", channel = "private", to = "bruno" }, "self", "Você não pode mandar mensagem privada para si mesmo." },
    { { text = "[[2]]", items = { { tab = 1, slot = 1 } } }, "bad-marker", "A mensagem cita um item que não foi enviado." },
    { { text = "oi", items = { { tab = 1, slot = 1 } } }, "invalid-item", "Item inválido para linkar." },
  }, function(row)
    local input = util.copy(row[1])
    input.type = "chat"
    T.eq(R.command("b", input), { ok = false, reason = row[2] })
    T.eq(systemLines(R, "b"), { { row[2], row[3] } })
  end)
end)

T.case("the flood limiter and the yell cooldown answer with the time left", function()
  local R = twoPlayers()
  for _ = 1, 5 do T.eq(R.command("a", { type = "chat", channel = "global", text = "oi" }), { ok = true, heard = 1 }) end
  T.eq(R.command("a", { type = "chat", text = "oi" }), { ok = false, reason = "muted", retryMs = 5000 })
  T.eq(systemLines(R, "a")[1], { "muted", "Você está silenciado por 5 s (mensagens demais)." })
  for _ = 1, 120 do R.step(50) end
  T.eq(R.command("a", { type = "chat", text = "#y ei" }), { ok = true, heard = 1 })
  R.step(50)
  T.eq(R.command("a", { type = "chat", text = "#y ei" }), { ok = false, reason = "exhausted", retryMs = 29950 })
  T.eq(systemLines(R, "a")[1], { "exhausted", "Você está exausto: aguarde 30 s para gritar de novo." })
end)

T.case("a monster's yell reaches a listener who cannot see it as 'Alguém'", function()
  local R = twoPlayers(function(b) b.spawn(10, 10, 8, "wolf") end)
  local S = R.internal()
  local commands = require("core.realm.commands")
  local wolf = R.index.list[1]
  local heard = commands.speakLocal(S, wolf, "yell", { source = "monster", from = "Lobo", fromId = wolf.id,
    text = "Yoooohhuuuu!", items = util.array() })
  T.eq(heard, 2)
  local line = only(R.view("a").events, "chat")[1]
  T.eq({ line.from, line.fromId, line.unseen, line.floor, line.mode }, { "Alguém", nil, true, 8, "yell" })
end)

T.case("friends: names checked, verification from the host, sorted without case", function()
  local R = twoPlayers()
  local function add(name, extra)
    local input = { type = "friendAdd", name = name }
    for k, v in pairs(extra or {}) do input[k] = v end
    return R.command("a", input)
  end
  T.eq(add("  bruno "), { ok = true, name = "Bruno" }, "the online spelling is stored")
  T.eq(add("Zeca", { verified = true }), { ok = true, name = "Zeca" })
  T.eq(add("carla", { verified = true }), { ok = true, name = "carla" })
  R.view("a")
  T.each({
    { "", nil, "bad-name", "Nome inválido." },
    { "a\1b", nil, "bad-name", "Nome inválido." },
    { "ALICE", nil, "self", "Você não pode adicionar a si mesmo." },
    { "BRUNO", nil, "already", "Esse jogador já está na sua lista de amigos." },
    { "Ninguém", nil, "not-found", "Jogador não encontrado." },
    { "Outro", { verified = false }, "not-found", "Jogador não encontrado." },
    { "Outro", { verified = false, reason = "full" }, "full", "Sua lista de amigos está cheia (100)." },
    -- a stored name is echoed into views: a bad byte there would fail a whole tick
    { "Ze\xffca", { verified = true }, "bad-name", "Nome inválido." },
  }, function(row)
    T.eq(add(row[1], row[2]), { ok = false, reason = row[3] })
    local logs = only(R.view("a").events, "log")
    T.eq({ logs[1].category, logs[1].tone, logs[1].reason, logs[1].text }, { "friend", "warn", row[3], row[4] })
  end)
  local friends = R.view("a").friends
  T.eq(friends, { { name = "Bruno", online = true, level = 1 }, { name = "carla", online = false },
    { name = "Zeca", online = false } })
  T.eq(R.command("a", { type = "friendRemove", name = "CARLA" }), { ok = true, name = "carla" })
  T.eq(R.command("a", { type = "friendRemove", name = "carla" }), { ok = false, reason = "not-friend" })
end)

T.case("party commands: reasons and texts", function()
  local R = twoPlayers()
  R.join("c", { name = "Caio" })
  place(R, "c", 41, 10)
  T.each({
    { "a", { type = "partyInvite", id = "p:zz" }, "not-online", "Esse jogador não está online." },
    { "a", { type = "partyInvite", id = "p:c" }, "range", "O jogador está longe demais." },
    { "a", { type = "partyAccept", partyId = 1 }, "expired", "O convite expirou ou não existe." },
    { "a", { type = "partyShared", enabled = true }, "leader", "Só o líder pode fazer isso." },
    { "a", { type = "partyShared", enabled = 1 }, "invalid", "Não foi possível alterar o grupo." },
  }, function(row)
    T.eq(R.command(row[1], row[2]), { ok = false, reason = row[3] })
    T.eq(systemLines(R, row[1]), { { row[3], row[4] } })
  end)
  T.eq(R.command("a", { type = "partyInvite", id = "p:b" }), { ok = true })
  local lines = systemLines(R, "b")
  T.eq(lines, { { nil, "Alice convidou você para um grupo." } })
  local invites = R.view("b").partyInvites
  T.eq(invites, { { partyId = "1", leaderId = "p:a", leaderName = "Alice" } })
  T.eq(R.command("b", { type = "partyAccept", partyId = "1" }), { ok = true })
  local party = R.view("a").party
  T.eq({ party.id, party.leaderId, #party.members, party.reason, party.bonusPct }, { "1", "p:a", 2, "inactive", 10 })
  T.eq(R.view("b").party.invites, nil, "only the leader sees the pending invitations")
end)

T.case("spells and flasks refuse with a system line per reason", function()
  local R = twoPlayers()
  T.each({
    { { type = "cast", spell = "nope" }, "unknown-spell", "Não foi possível usar esta ação." },
    { { type = "cast", spell = "sanus" }, "level", "Seu nível ainda não permite esta magia." },
    { { type = "useFlask", kind = "life" }, "full", "O recurso já está cheio." },
    { { type = "useFlask", kind = "ale" }, "invalid", "Não foi possível usar esta ação." },
  }, function(row)
    T.eq(R.command("a", row[1]), { ok = false, reason = row[2] })
    T.eq(systemLines(R, "a"), { { row[2], row[3] } })
  end)
  R.player("a").entity.health = 100
  T.eq(R.command("a", { type = "useFlask", kind = "life" }), { ok = true })
  T.eq(only(R.view("a").events, "flask_used")[1].amount, 120)
  T.eq(R.command("a", { type = "useFlask", kind = "life" }).reason, "active")
end)

T.case("look answers only inside the view area", function()
  local R = twoPlayers()
  local r = R.command("a", { type = "look", position = { x = 12, y = 10, z = 7 } })
  T.eq(r.text, "Você vê Bruno (nível 1).")
  T.eq(only(R.view("a").events, "look")[1].position, { x = 12, y = 10, z = 7 })
  T.eq(R.command("a", { type = "look", position = { x = 22, y = 10, z = 7 } }), { ok = false, reason = "range" })
  T.eq(R.command("a", { type = "look", position = { x = 10, y = 20, z = 7 } }), { ok = false, reason = "range" })
  T.eq(#only(R.view("a").events, "look"), 0)
  T.eq(R.command("a", { type = "look", position = { x = 10, y = 10, z = 7 } }).text, "Você se vê. Nível 1.")
end)

T.case("respawn puts a dead player back at the start with everything full", function()
  local R = twoPlayers()
  T.eq(R.command("a", { type = "respawn" }), { ok = false, reason = "player-alive" })
  local e = R.player("a").entity
  e.health = 0
  state.place(R.internal(), R.player("a"))
  place(R, "b", 10, 10)
  T.eq(R.command("a", { type = "respawn" }), { ok = true })
  T.eq({ e.x, e.y, e.health == e.maxHealth, e.dir }, { 9, 9, true, 4 })
  T.eq(only(R.view("a").events, "respawned")[1].position, { x = 9, y = 9, z = 7 })
end)
