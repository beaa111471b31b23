// A small map document builder for the world generator: floors of tiles
// keyed by position, written sorted by y then x, with spawns and quests.
export class MapDoc {
  constructor(name) {
    this.name = name;
    this.floors = new Map();
    this.spawns = [];
    this.quests = [];
    this.start = null;
  }

  floor(z) {
    if (!this.floors.has(z)) this.floors.set(z, new Map());
    return this.floors.get(z);
  }

  tile(x, y, z) {
    const f = this.floor(z), k = `${x},${y}`;
    let t = f.get(k);
    if (!t) { t = { x, y }; f.set(k, t); }
    return t;
  }

  peek(x, y, z) { return this.floors.get(z)?.get(`${x},${y}`); }

  ground(x, y, z, key, extra = {}) {
    const t = this.tile(x, y, z);
    for (const k of ["groundVariant", "rotation", "baseGround", "exit", "exitUp", "passage", "open"]) delete t[k];
    t.ground = key;
    Object.assign(t, extra);
    return t;
  }

  fill(x0, y0, x1, y1, z, key, variantFn) {
    for (let y = y0; y <= y1; y++) for (let x = x0; x <= x1; x++) {
      const t = this.ground(x, y, z, key);
      const v = variantFn ? variantFn(x, y) : 0;
      if (v) t.groundVariant = v;
    }
  }

  item(x, y, z, item) {
    const t = this.tile(x, y, z);
    (t.items ||= []).push(item);
    return t;
  }

  clearItems(x, y, z) { const t = this.peek(x, y, z); if (t) delete t.items; }

  hasItems(x, y, z) { const t = this.peek(x, y, z); return !!(t && t.items && t.items.length); }

  wall(x, y, z, type) { this.clearItems(x, y, z); return this.item(x, y, z, { wall: type }); }

  spawn(x, y, z, kind, radius, respawnSeconds, dir) {
    if (this.spawns.some((s) => s.x === x && s.y === y && s.z === z)) return false;
    const s = { x, y, z, kind, radius, respawnSeconds };
    if (dir != null) s.dir = dir;
    this.spawns.push(s);
    return true;
  }

  document(extra = {}) {
    const floors = [...this.floors.keys()].sort((a, b) => a - b).map((z) => {
      const tiles = [...this.floors.get(z).values()].sort((a, b) => a.y - b.y || a.x - b.x).map(orderTile);
      return { z, tiles };
    });
    const doc = { format: "duskmoor.map", version: 2, name: this.name };
    if (this.start) doc.start = this.start;
    doc.floors = floors;
    if (this.spawns.length) doc.spawns = this.spawns;
    if (this.quests.length) doc.quests = this.quests;
    return Object.assign(doc, extra);
  }
}

const TILE_KEYS = ["x", "y", "ground", "groundVariant", "groundManual", "baseGround", "open", "passage", "rotation", "exit", "exitUp", "items"];
function orderTile(t) {
  const o = {};
  for (const k of TILE_KEYS) if (t[k] !== undefined) o[k] = t[k];
  return o;
}

/** JSON text with one tile per line: compact, yet diffs stay readable. */
export function mapText(doc) {
  const parts = ["{"];
  const keys = Object.keys(doc);
  keys.forEach((k, i) => {
    const last = i === keys.length - 1;
    if (k === "floors") {
      parts.push(` "floors": [`);
      doc.floors.forEach((f, fi) => {
        parts.push(`  {"z": ${f.z}, "tiles": [`);
        f.tiles.forEach((t, ti) => parts.push(`   ${JSON.stringify(t)}${ti === f.tiles.length - 1 ? "" : ","}`));
        parts.push(`  ]}${fi === doc.floors.length - 1 ? "" : ","}`);
      });
      parts.push(` ]${last ? "" : ","}`);
    } else if (k === "spawns" || k === "quests") {
      parts.push(` ${JSON.stringify(k)}: [`);
      doc[k].forEach((s, si) => parts.push(`  ${JSON.stringify(s)}${si === doc[k].length - 1 ? "" : ","}`));
      parts.push(` ]${last ? "" : ","}`);
    } else {
      parts.push(` ${JSON.stringify(k)}: ${JSON.stringify(doc[k])}${last ? "" : ","}`);
    }
  });
  parts.push("}");
  return parts.join("\n") + "\n";
}
