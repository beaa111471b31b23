-- The party registry of a realm: parties, invitations and how shared
-- experience is split. Player ids are the realm's ids (strings); every walk
-- over members or invitations goes through sorted ids, never table order.
local util = require("core.util")

local party = {}

party.RANGE_XY = 30
party.RANGE_FLOOR = 1
party.ACTIVE_MS = 60000
party.INVITE_MS = 60000
party.INVITE_GAP_MS = 1000
party.MAX_INVITES = 20
party.MAX_PARTY_INVITES = 20
party.MAX_BONUS_PCT = 50

local PLAYER_PREFIX = "p:"

local function sortedKeys(set)
  local out = {}
  for k in pairs(set) do out[#out + 1] = k end
  table.sort(out)
  return out
end

local function count(set)
  local n = 0
  for _ in pairs(set) do n = n + 1 end
  return n
end

-- Party ids are decimal counters: compare them as numbers so "10" follows "9".
local function partyIdLess(a, b)
  local na, nb = tonumber(a), tonumber(b)
  if na ~= nb then return na < nb end
  return a < b
end

function party.bonusPct(members)
  return math.min(party.MAX_BONUS_PCT, 10 * math.max(0, members - 1))
end

-- ceil(pool * (100 + bonus) / (100 * n)) for each eligible member, in the
-- given order. Whole-number arithmetic keeps the ceiling exact.
function party.distribute(pool, eligible)
  local out = util.array()
  local n = type(eligible) == "table" and #eligible or 0
  if type(pool) ~= "number" or pool ~= pool or pool <= 0 or n == 0 then return out end
  local bonus = party.bonusPct(n)
  local share = math.ceil(pool * (100 + bonus) / (100 * n) - 1e-9)
  for i = 1, n do out[i] = { id = eligible[i], amount = share } end
  return out
end

-- The state of a party for sharing experience. `info(id)` describes a
-- member: nothing when offline, else { dead, level, x, y, z, lastActivity }.
-- Returns { members = { id, status } sorted by id, highest, enabled, reason,
-- bonusPct }; status nil means eligible.
function party.status(p, info, now)
  local ids = sortedKeys(p.members)
  local infos, highest = {}, 0
  for _, id in ipairs(ids) do
    local i = info(id)
    infos[id] = i
    if i ~= nil and type(i.level) == "number" and i.level > highest then highest = i.level end
  end
  local leader = infos[p.leader]
  local minLevel = math.ceil(highest * 2 / 3 - 1e-9)
  local rows, reason, allEligible = {}, nil, true
  for _, id in ipairs(ids) do
    local i = infos[id]
    local status
    if #ids == 1 then
      status = "alone"
    elseif i == nil then
      status = "inactive"
    elseif i.dead then
      status = "dead"
    elseif (i.level or 0) < minLevel then
      status = "level"
    elseif leader == nil or math.abs(i.x - leader.x) > party.RANGE_XY or math.abs(i.y - leader.y) > party.RANGE_XY
      or math.abs(i.z - leader.z) > party.RANGE_FLOOR then
      status = "range"
    elseif i.lastActivity == nil or now - i.lastActivity > party.ACTIVE_MS then
      status = "inactive"
    end
    rows[#rows + 1] = { id = id, status = status }
    if status ~= nil then
      allEligible = false
      if reason == nil then reason = status end
    end
  end
  return {
    members = rows,
    highest = highest,
    enabled = #ids >= 2 and allEligible and p.requested == true,
    reason = reason,
    bonusPct = party.bonusPct(#ids),
  }
end

function party.create()
  local reg = {}
  local parties = {}      -- party id -> party
  local memberOf = {}     -- player id -> party id
  local invites = {}      -- invited player id -> party id -> invitation
  local lastInvite = {}   -- leader id -> clock of its last invitation
  local counter = 0

  local function dropInvite(target, partyId)
    local mine = invites[target]
    if mine == nil then return false end
    local had = mine[partyId] ~= nil
    mine[partyId] = nil
    if next(mine) == nil then invites[target] = nil end
    return had
  end

  local function pendingOf(partyId)
    local n = 0
    for _, target in ipairs(sortedKeys(invites)) do
      if invites[target][partyId] ~= nil then n = n + 1 end
    end
    return n
  end

  local function clearPartyInvites(partyId)
    for _, target in ipairs(sortedKeys(invites)) do dropInvite(target, partyId) end
  end

  local function dissolve(p)
    for _, id in ipairs(sortedKeys(p.members)) do
      if memberOf[id] == p.id then memberOf[id] = nil end
    end
    clearPartyInvites(p.id)
    parties[p.id] = nil
  end

  function reg.party(id)
    local pid = memberOf[id]
    return pid ~= nil and parties[pid] or nil
  end

  function reg.byId(partyId)
    return parties[partyId]
  end

  function reg.prune(now)
    for _, target in ipairs(sortedKeys(invites)) do
      local mine = invites[target]
      for _, pid in ipairs(sortedKeys(mine)) do
        local inv, p = mine[pid], parties[pid]
        if p == nil or p.leader ~= inv.leader or now >= inv.expires then dropInvite(target, pid) end
      end
    end
    for _, pid in ipairs(sortedKeys(parties)) do
      local p = parties[pid]
      if count(p.members) <= 1 and pendingOf(pid) == 0 then dissolve(p) end
    end
  end

  function reg.create(leader)
    local existing = reg.party(leader)
    if existing ~= nil then return existing end
    counter = counter + 1
    local p = { id = string.format("%d", counter), leader = leader, members = { [leader] = true }, requested = false }
    parties[p.id] = p
    memberOf[leader] = p.id
    return p
  end

  -- Every refusal is checked before the leader's party is made, so a
  -- refused invitation never leaves an empty party behind.
  function reg.invite(leader, target, now, leaderName, targetName)
    reg.prune(now)
    if type(target) ~= "string" or target == leader or memberOf[target] ~= nil then return false, "member" end
    local last = lastInvite[leader]
    if last ~= nil and now - last < party.INVITE_GAP_MS then return false, "rate" end
    local current = reg.party(leader)
    if current ~= nil and current.leader ~= leader then return false, "leader" end
    local mine = invites[target]
    local fresh = current == nil or mine == nil or mine[current.id] == nil
    if fresh then
      if (mine ~= nil and count(mine) >= party.MAX_INVITES)
        or (current ~= nil and pendingOf(current.id) >= party.MAX_PARTY_INVITES) then
        return false, "limit"
      end
    end
    local p = current or reg.create(leader)
    invites[target] = invites[target] or {}
    invites[target][p.id] = {
      expires = now + party.INVITE_MS, leader = leader, leaderName = leaderName, name = targetName,
    }
    lastInvite[leader] = now
    return true, p
  end

  function reg.accept(id, partyId, now)
    reg.prune(now)
    local mine = invites[id]
    local p = type(partyId) == "string" and parties[partyId] or nil
    if mine == nil or type(partyId) ~= "string" or mine[partyId] == nil or p == nil then return false, "expired" end
    if memberOf[id] ~= nil then return false, "member" end
    p.members[id] = true
    memberOf[id] = p.id
    invites[id] = nil
    return true
  end

  function reg.decline(id, partyId)
    if type(partyId) ~= "string" or not dropInvite(id, partyId) then return false, "expired" end
    return true
  end

  function reg.revoke(leader, target)
    local p = reg.party(leader)
    if p == nil or p.leader ~= leader then return false, "leader" end
    if type(target) ~= "string" or not dropInvite(target, p.id) then return false, "expired" end
    return true
  end

  function reg.pass(leader, target)
    local p = reg.party(leader)
    if p == nil or p.leader ~= leader or target == leader or type(target) ~= "string" or not p.members[target] then
      return false, "leader"
    end
    p.leader = target
    clearPartyInvites(p.id)
    return true
  end

  function reg.shared(leader, enabled)
    local p = reg.party(leader)
    if p == nil or p.leader ~= leader then return false, "leader" end
    p.requested = enabled == true
    return true
  end

  function reg.leave(id)
    for _, target in ipairs(sortedKeys(invites)) do
      local mine = invites[target]
      for _, pid in ipairs(sortedKeys(mine)) do
        if target == id or mine[pid].leader == id then dropInvite(target, pid) end
      end
    end
    lastInvite[id] = nil
    local p = reg.party(id)
    if p == nil then return end
    p.members[id] = nil
    memberOf[id] = nil
    local left = sortedKeys(p.members)
    if #left == 0 then
      dissolve(p)
    elseif p.leader == id then
      if #left == 1 then
        dissolve(p)
      else
        p.leader = left[1]
        clearPartyInvites(p.id)
      end
    elseif #left == 1 and pendingOf(p.id) == 0 then
      dissolve(p)
    end
  end

  function reg.members(p)
    return sortedKeys(p.members)
  end

  function reg.invitesFor(id, now)
    reg.prune(now)
    local out = util.array()
    if memberOf[id] ~= nil or invites[id] == nil then return out end
    local pids = sortedKeys(invites[id])
    table.sort(pids, partyIdLess)
    for _, pid in ipairs(pids) do
      local inv = invites[id][pid]
      out[#out + 1] = { partyId = pid, leaderId = PLAYER_PREFIX .. inv.leader, leaderName = inv.leaderName }
    end
    return out
  end

  function reg.invitedMembers(leader, now)
    reg.prune(now)
    local out = util.array()
    local p = reg.party(leader)
    if p == nil or p.leader ~= leader then return out end
    for _, target in ipairs(sortedKeys(invites)) do
      local inv = invites[target][p.id]
      if inv ~= nil then out[#out + 1] = { id = PLAYER_PREFIX .. target, name = inv.name } end
    end
    table.sort(out, function(a, b)
      local na, nb = tostring(a.name), tostring(b.name)
      if na ~= nb then return na < nb end
      return a.id < b.id
    end)
    return out
  end

  reg.distribute = party.distribute
  return reg
end

return party
