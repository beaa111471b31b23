// Checks a map document against the catalog the tools write: the document
// rules the scripts enforce on load, and the world's own promises (every
// spawn stands on open floor, every stair and teleport lands somewhere
// walkable, every city has its temple and portal). Returns the problems.

const RULE_BLOCKING = new Set(["rocks", "chest", "crate", "barrel", "table", "bed", "bookshelf", "statue", "sign", "tombstone"]);
const GROUND_BLOCKING = new Set(["water", "lava"]);
const GROUND_ACTION = { "stairs-up": { action: "up", up: [1, 0], down: [1, 0] }, "stairs-down": { action: "down", up: [1, 0], down: [1, 0] }, hole: { action: "down", up: [0, 1], down: [0, 0] } };
const safeInt = (v) => Number.isSafeInteger(v);

export function blockingItem(catalog, id) {
  const d = catalog.doodads[id];
  if (!d) return false;
  if (d.rule) return !!(d.rule.blocking || d.rule.door || d.door);
  return RULE_BLOCKING.has(id);
}

function groundDef(catalog, key) { return catalog.grounds[key]; }

function defaultSenses(key, action) {
  if (/stair/i.test(key)) return { up: [1, 0], down: [1, 0] };
  if (action === "up") return { up: [0, -1], down: [0, 1] };
  return { up: [0, 1], down: [0, 0] };
}

export function floorChangeOf(catalog, ground) {
  const g = groundDef(catalog, ground);
  if (!g) return null;
  const row = GROUND_ACTION[ground];
  const action = row ? row.action : g.action;
  if (action !== "up" && action !== "down") return null;
  const def = defaultSenses(ground, action);
  const pick = (v) => (v ? (Array.isArray(v) ? v : [v.dx, v.dy]) : null);
  const off = action === "up" ? pick(row && row.up) || pick(g.up) || pick(g.front) || def.up : pick(row && row.down) || pick(g.down) || pick(g.front) || def.down;
  return { action, dx: off[0], dy: off[1], useOnly: !!g.useOnly };
}

export function checkMap(doc, catalog) {
  const out = [];
  const bad = (m) => out.push(m);
  if (doc.format !== "duskmoor.map" || doc.version !== 2) bad("formato ou versão inválidos");
  const tiles = new Map();
  const zs = new Set();
  for (const f of doc.floors) {
    if (!safeInt(f.z) || f.z < 0 || f.z > 15 || zs.has(f.z)) bad(`andar z${f.z} inválido ou duplicado`);
    zs.add(f.z);
    for (const t of f.tiles) {
      const where = `tile (${t.x},${t.y},z${f.z})`;
      const k = `${t.x},${t.y},${f.z}`;
      if (!safeInt(t.x) || !safeInt(t.y)) bad(`${where}: coordenadas`);
      if (tiles.has(k)) bad(`${where}: duplicado`);
      tiles.set(k, t);
      if (t.ground !== undefined && !catalog.grounds[t.ground]) bad(`${where}: chão "${t.ground}" não existe no catálogo`);
      if (t.baseGround !== undefined && !catalog.grounds[t.baseGround]) bad(`${where}: piso-base "${t.baseGround}" não existe`);
      if (t.groundVariant !== undefined) {
        const n = catalog.grounds[t.ground]?.items?.length || 1;
        if (!safeInt(t.groundVariant) || t.groundVariant < 0 || t.groundVariant >= n) bad(`${where}: groundVariant ${t.groundVariant} fora das ${n} variações`);
      }
      if (t.rotation !== undefined && ![0, 1, 2, 3].includes(t.rotation)) bad(`${where}: rotation`);
      for (const it of t.items || []) {
        const rec = typeof it === "string" ? { id: it } : it;
        if (rec.wall !== undefined) { if (!catalog.walls[rec.wall]) bad(`${where}: parede "${rec.wall}" não existe`); continue; }
        if (!catalog.doodads[rec.id]) { bad(`${where}: item "${rec.id}" não existe no catálogo`); continue; }
        if (catalog.groundMigrations[rec.id]) bad(`${where}: peça de chão "${rec.id}" na pilha`);
        for (const e of ["exit", "exitUp"]) if (rec[e] && (!safeInt(rec[e].dx) || !safeInt(rec[e].dy))) bad(`${where}: ${e}`);
        if (rec.text !== undefined && typeof rec.text !== "string") bad(`${where}: text`);
      }
    }
  }
  const at = (x, y, z) => tiles.get(`${x},${y},${z}`);
  const walkable = (x, y, z) => {
    const t = at(x, y, z);
    if (!t || !t.ground) return false;
    const g = catalog.grounds[t.ground];
    if (g && (g.blocking ?? GROUND_BLOCKING.has(t.ground))) return false;
    if (g && g.baseGround && catalog.grounds[g.baseGround] && (catalog.grounds[g.baseGround].blocking ?? GROUND_BLOCKING.has(g.baseGround))) return false;
    for (const it of t.items || []) {
      const rec = typeof it === "string" ? { id: it } : it;
      if (rec.wall !== undefined) return false;
      if (blockingItem(catalog, rec.id) && !(catalog.doodads[rec.id]?.door)) return false;
    }
    return true;
  };
  // floor changes land on open floor
  for (const [k, t] of tiles) {
    const [x, y, z] = k.split(",").map(Number);
    const fc = t.ground && floorChangeOf(catalog, t.ground);
    if (fc) {
      const ex = t.exit ? [t.exit.dx, t.exit.dy] : [fc.dx, fc.dy];
      const nz = z + (fc.action === "up" ? -1 : 1);
      if (!walkable(x + ex[0], y + ex[1], nz)) bad(`tile (${x},${y},z${z}): "${t.ground}" leva a (${x + ex[0]},${y + ex[1]},z${nz}), que não é chão livre`);
    }
    for (const it of t.items || []) {
      const rec = typeof it === "string" ? { id: it } : it;
      const d = catalog.doodads[rec.id];
      const r = d && (d.rule || (rec.id === "pack-full-item-rope" ? { action: "up" } : null));
      if (r && r.action === "up") {
        const e = rec.exitUp || rec.exit || { dx: 0, dy: 0 };
        if (!walkable(x + e.dx, y + e.dy, z - 1)) bad(`tile (${x},${y},z${z}): "${rec.id}" sobe para (${x + e.dx},${y + e.dy},z${z - 1}), que não é chão livre`);
      }
      if (r && r.action === "teleport") {
        const d2 = rec.destination || rec.dest;
        if (!d2 || !walkable(d2.x, d2.y, d2.z)) bad(`tile (${x},${y},z${z}): teleporte sem destino livre`);
      }
    }
  }
  // spawns
  const seen = new Set();
  (doc.spawns || []).forEach((s, i) => {
    const k = `${s.x},${s.y},${s.z}`;
    if (!catalog.creatures[s.kind]) bad(`spawn[${i}]: criatura "${s.kind}" não existe no catálogo`);
    if (seen.has(k)) bad(`spawn[${i}]: posição de criatura duplicada`);
    seen.add(k);
    if (!(s.radius >= 0)) bad(`spawn[${i}]: radius`);
    if (!(s.respawnSeconds > 0)) bad(`spawn[${i}]: respawnSeconds`);
    if (!walkable(s.x, s.y, s.z)) bad(`spawn[${i}] (${s.kind}) em ${k}: não é chão livre`);
  });
  if (doc.start && !walkable(doc.start.x, doc.start.y, doc.start.z)) bad("start: não é chão livre");
  // cities: every named temple has a portal of the same name
  const temples = new Map(), portals = new Map();
  for (const [k, t] of tiles) for (const it of t.items || []) {
    if (typeof it !== "object") continue;
    if (it.id === "city-temple") temples.set(it.city, k);
    if (it.id === "city-portal") portals.set(it.city, k);
  }
  for (const name of temples.keys()) if (!name || !portals.has(name)) bad(`cidade "${name}": sem portal`);
  for (const name of portals.keys()) if (!temples.has(name)) bad(`portal "${name}": sem templo`);
  return out;
}
