local T = require("testing")
local party = require("core.party")

local function info(table)
  return function(id) return table[id] end
end

T.case("sharing needs every member eligible; the first failing member in id order gives the reason", function()
  local here = { x = 10, y = 10, z = 7 }
  local function member(level, fields)
    local m = { level = level, x = here.x, y = here.y, z = here.z, lastActivity = 0 }
    for k, v in pairs(fields or {}) do m[k] = v end
    return m
  end
  T.each({
    { { a = member(20), b = member(13) }, "level" },  -- 13 < ceil(40 / 3) = 14
    { { a = member(20), b = member(14) }, nil },
    { { a = member(20), b = member(20, { dead = true }) }, "dead" },
    { { a = member(20), b = member(20, { x = 41 }) }, "range" },
    { { a = member(20), b = member(20, { z = 9 }) }, "range" },
    { { a = member(20), b = member(20, { lastActivity = -60001 }) }, "inactive" },
    { { a = member(20) }, "inactive" },  -- b offline
  }, function(row)
    local p = { id = "1", leader = "a", members = { a = true, b = true }, requested = true }
    local s = party.status(p, info(row[1]), 0)
    T.eq(s.reason, row[2])
    T.eq(s.enabled, row[2] == nil)
    T.eq(s.bonusPct, 10)
  end)
  local lone = party.status({ id = "1", leader = "a", members = { a = true }, requested = true },
    info({ a = member(5) }), 0)
  T.eq({ lone.reason, lone.enabled }, { "alone", false })
  local unrequested = party.status({ id = "1", leader = "a", members = { a = true, b = true }, requested = false },
    info({ a = member(5), b = member(5) }), 0)
  T.eq({ unrequested.reason, unrequested.enabled }, { nil, false })
end)

T.case("distribute gives each eligible member the ceiling of its bonus share", function()
  T.each({
    { 100, { "a", "b" }, 55 },        -- ceil(100 * 110 / 200)
    { 100, { "a" }, 100 },
    { 10, { "a", "b", "c" }, 4 },     -- 1200 / 300 is exactly 4: no rounding up
    { 0, { "a" }, nil },
    { 50, {}, nil },
  }, function(row)
    local out = party.distribute(row[1], row[2])
    if row[3] == nil then
      T.eq(#out, 0)
    else
      T.eq(#out, #row[2])
      for i, e in ipairs(out) do T.eq(e, { id = row[2][i], amount = row[3] }) end
    end
  end)
  local seven = party.distribute(100, { "a", "b", "c", "d", "e", "f", "g" })
  T.eq(seven[1].amount, 22)  -- bonus capped at 50: ceil(15000 / 700) = 22
end)

T.case("refused invitations leave no party behind", function()
  local reg = party.create()
  T.eq({ reg.invite("a", "a", 0, "A", "A") }, { false, "member" })
  T.eq({ reg.invite("a", 7, 0, "A", "?") }, { false, "member" })
  T.eq(reg.party("a"), nil)
  -- b leads its own party (with a pending invitation, so it lives)
  T.ok(reg.invite("b", "c", 0, "B", "C"))
  T.eq({ reg.invite("a", "b", 0, "A", "B") }, { false, "member" })
  T.eq(reg.party("a"), nil)
  T.ok(reg.invite("a", "d", 0, "A", "D"))
  T.eq({ reg.invite("a", "e", 999, "A", "E") }, { false, "rate" })
  T.ok(reg.invite("a", "e", 1000, "A", "E"))
end)

T.case("invitations: accept, expiry, limits and the lists", function()
  local reg = party.create()
  local ok, p = reg.invite("a", "b", 0, "Ana", "Bia")
  T.ok(ok)
  T.eq(p.leader, "a")
  T.eq(reg.invitesFor("b", 0), { { partyId = p.id, leaderId = "p:a", leaderName = "Ana" } })
  T.eq(reg.invitedMembers("a", 0), { { id = "p:b", name = "Bia" } })
  T.eq({ reg.accept("b", p.id, 60000) }, { false, "expired" })
  -- expired invitation and lone party both gone after the prune
  T.eq(reg.party("a"), nil)

  ok, p = reg.invite("a", "b", 70000, "Ana", "Bia")
  T.ok(reg.invite("c", "b", 70000, "Caio", "Bia"))
  T.eq(#reg.invitesFor("b", 70000), 2)
  T.ok(reg.accept("b", p.id, 70001))
  T.eq(reg.invitesFor("b", 70001), {}, "a member sees no invitations; joining cleared them all")
  T.eq({ reg.accept("b", "99", 70001) }, { false, "expired" })
  T.eq({ reg.invite("b", "d", 72000, "Bia", "D") }, { false, "leader" })
  T.eq({ reg.shared("b", true) }, { false, "leader" })
  T.ok(reg.shared("a", true))
  T.eq(p.requested, true)

  local limits = party.create()
  for i = 1, 20 do T.ok(limits.invite("l" .. i, "t", i * 1000, "L", "T")) end
  T.eq({ limits.invite("x", "t", 30000, "X", "T") }, { false, "limit" })
  T.eq(limits.party("x"), nil)
end)

T.case("leaving: leadership passes to the smallest id, small parties dissolve", function()
  local reg = party.create()
  local _, p = reg.invite("m", "b", 0, "M", "B")
  reg.accept("b", p.id, 0)
  reg.invite("m", "a", 1000, "M", "A")
  reg.accept("a", p.id, 1000)
  reg.invite("m", "z", 2000, "M", "Z")
  reg.leave("m")
  T.eq(p.leader, "a")
  T.eq(reg.invitesFor("z", 2000), {}, "the old leader's invitation is dropped")
  reg.leave("b")
  T.eq(reg.party("a"), nil, "a single member without invitations dissolves")

  local two = party.create()
  local _, q = two.invite("a", "b", 0, "A", "B")
  two.accept("b", q.id, 0)
  two.leave("a")
  T.eq(two.party("b"), nil, "a leader leaving one member dissolves the party")

  local passing = party.create()
  local _, r = passing.invite("a", "b", 0, "A", "B")
  passing.accept("b", r.id, 0)
  passing.invite("a", "c", 5000, "A", "C")
  T.eq({ passing.pass("a", "c") }, { false, "leader" }, "only to a member")
  T.ok(passing.pass("a", "b"))
  T.eq(r.leader, "b")
  T.eq(passing.invitesFor("c", 5000), {}, "passing clears the party's invitations")
  T.eq({ passing.revoke("a", "c") }, { false, "leader" })
end)
