// Renders map regions with the shipped atlas the way the scene does (ground,
// derived borders, items, walls by shape, creatures), for the contact sheets
// and sample scenes under docs/ and for judging the art by eye. The border
// and wall-shape rules follow the scripts' autoborder.
import { Canvas } from "./canvas.mjs";
import { borderTypes } from "./catalog.mjs";

const DIRS8 = [[-1, -1], [0, -1], [1, -1], [-1, 0], [1, 0], [-1, 1], [0, 1], [1, 1]];
const EDGE_BY_BT = { 1: "n", 2: "e", 3: "s", 4: "w", 5: "cnw", 6: "cne", 7: "csw", 8: "cse", 9: "dnw", 10: "dne", 11: "dse", 12: "dsw" };
const DIAG_FALLBACK = { 9: ["w", "n"], 10: ["e", "n"], 11: ["s", "e"], 12: ["s", "w"] };
const BASE = { "stairs-up": "stone", "stairs-down": "stone", hole: "dirt" };

export class Preview {
  constructor(atlasIndex, atlasImage, catalog, doc) {
    this.index = atlasIndex; this.atlas = atlasImage; this.cat = catalog; this.doc = doc;
    this.tiles = new Map();
    for (const f of doc.floors) for (const t of f.tiles) this.tiles.set(`${t.x},${t.y},${f.z}`, t);
    this.spawns = new Map((doc.spawns || []).map((s) => [`${s.x},${s.y},${s.z}`, s]));
  }

  at(x, y, z) { return this.tiles.get(`${x},${y},${z}`); }

  terrain(t) {
    if (!t || !t.ground) return null;
    const g = this.cat.grounds[t.ground];
    if (!g) return null;
    if (this.cat.groundMigrations[t.ground]) {
      const base = t.baseGround || g.baseGround || BASE[t.ground];
      return base ? this.cat.grounds[base] || null : g;
    }
    return g;
  }

  static blocks(d, outer, to) { return (d.borders || []).filter((b) => !!b.outer === outer && (to === null || b.to === to)); }

  static find(d, outer, brush) {
    const list = (d.borders || []).filter((b) => !!b.outer === outer);
    return list.find((b) => b.to === brush) || list.find((b) => b.to === "all") || null;
  }

  brushTo(mine, other) {
    const hasInner = (d) => (d.borders || []).some((b) => !b.outer && b.to !== "none");
    const hasOuter = (d) => (d.borders || []).some((b) => b.outer && b.to !== "none") || !!d.optional;
    if (mine && other) {
      if ((mine.z || 0) < (other.z || 0) && hasOuter(other)) {
        if (hasInner(mine)) { const b = Preview.find(mine, false, other.brush); if (b) return b; }
        return Preview.find(other, true, mine.brush);
      }
      if (hasInner(mine)) return Preview.find(mine, false, other.brush);
      return null;
    }
    if (mine) return (mine.borders || []).find((b) => !b.outer && b.to === "none") || null;
    if (other) return (other.borders || []).find((b) => b.outer && b.to === "none") || null;
    return null;
  }

  borders(x, y, z) {
    const t = this.at(x, y, z);
    if (!t || t.groundManual) return [];
    const mine = this.terrain(t);
    const nb = DIRS8.map(([dx, dy]) => this.terrain(this.at(x + dx, y + dy, z)));
    const visited = new Array(8).fill(false);
    const clusters = [];
    const add = (block, mask, zz) => {
      if (!block || !mask) return;
      const c = clusters.find((k) => k.block === block);
      if (c) { c.mask |= mask; c.z = Math.max(c.z, zz); } else clusters.push({ block, mask, z: zz });
    };
    const hasOuter = (d) => (d.borders || []).some((b) => b.outer && b.to !== "none") || !!d.optional;
    const hasInner = (d) => (d.borders || []).some((b) => !b.outer && b.to !== "none");
    const friends = (a, b) => (a.friends || []).includes("all") || (a.friends || []).includes(b.brush);
    for (let i = 0; i < 8; i++) {
      if (visited[i]) continue;
      const other = nb[i];
      if (mine && other) {
        if (other.brush === mine.brush) continue;
        if (hasOuter(other) || hasInner(mine)) {
          if (friends(mine, other) || friends(other, mine)) { visited[i] = true; continue; }
          let mask = 0;
          for (let j = i; j < 8; j++) if (!visited[j] && nb[j] && nb[j].brush === other.brush) { mask |= 1 << j; visited[j] = true; }
          add(this.brushTo(mine, other), mask, other.z || 0);
        }
      } else if (mine && !other) {
        if ((mine.borders || []).some((b) => !b.outer && b.to === "none")) {
          let mask = 0;
          for (let j = i; j < 8; j++) if (!visited[j] && !nb[j]) { mask |= 1 << j; if (j !== i) visited[j] = true; }
          add(this.brushTo(mine, null), mask, 5000);
          continue;
        }
      } else if (!mine && other && (other.borders || []).some((b) => b.outer && b.to === "none")) {
        let mask = 0;
        for (let j = i; j < 8; j++) if (!visited[j] && nb[j] && nb[j].brush === other.brush) { mask |= 1 << j; visited[j] = true; }
        add(this.brushTo(null, other), mask, other.z || 0);
      }
      visited[i] = true;
    }
    clusters.sort((a, b) => a.z - b.z);
    const out = [];
    for (const c of clusters) out.push(...Preview.itemsFor(c.block.edges, c.mask));
    return out;
  }

  static itemsFor(edges, mask) {
    const keys = Object.keys(edges);
    if (keys.length === 1 && keys[0] === "n") return mask & 2 ? [edges.n] : [];
    const out = [];
    for (const bt of borderTypes(mask)) {
      const name = EDGE_BY_BT[bt];
      if (edges[name]) out.push(edges[name]);
      else if (DIAG_FALLBACK[bt]) for (const s of DIAG_FALLBACK[bt]) if (edges[s]) out.push(edges[s]);
    }
    return out;
  }

  wallShape(x, y, z, type) {
    const t = this.at(x, y + 1, z);
    const match = t && (t.items || []).some((i) => typeof i === "object" && i.wall !== undefined && (i.wall === type || (this.cat.walls[i.wall]?.friends || []).includes(type) || (this.cat.walls[type]?.friends || []).includes(i.wall)));
    return match ? "vertical" : "horizontal";
  }

  // ------------------------------------------------------------- drawing

  /** The art name an element key shows (catalog rows point at atlas items). */
  artOf(key, variant = 0, rotation = 0) {
    const d = this.cat.doodads[key];
    if (d) {
      if (d.directions) return d.directions[rotation % d.directions.length];
      const list = d.items;
      return d.appearance || list[variant % list.length];
    }
    const g = this.cat.grounds[key];
    if (g) return g.appearance && g.anim ? g.appearance : g.items[variant % g.items.length] || g.items[0];
    return key;
  }

  blit(out, spriteId, px, py, { clock = 0, alpha = 1, dir = null, phase = 0 } = {}) {
    let app = this.index.items[spriteId] || this.index.outfits[spriteId];
    if (!app) { if (!this.index.sprites[spriteId]) return; app = { sprites: [spriteId] }; }
    let sid;
    if (dir !== null && app.patterns) sid = app.sprites[phase * 4 + dir];
    else sid = app.sprites[Math.floor(clock / (app.frameMs || 180)) % (app.phases || 1)] || app.sprites[0];
    const r = this.index.sprites[sid];
    if (!r) return;
    const w = r.w || 16, h = r.h || 16;
    let dx = px + 8 - w / 2, dy = py + 8 + (app.offsetY || 0) - h / 2;
    if (app.anchor === "bottom-center") dy = py + 16 - h;
    out.draw(this.atlas.crop(r.x, r.y, w, h), Math.round(dx), Math.round(dy), { alpha });
  }

  render(x0, y0, w, h, z, { clock = 0, creatures = true, above = null } = {}) {
    const out = new Canvas(w * 16, h * 16).paint(() => "#050307");
    const cells = [];
    for (let y = y0 - 2; y < y0 + h + 2; y++) for (let x = x0 - 2; x < x0 + w + 2; x++) cells.push([x, y]);
    const P = (x, y) => [(x - x0) * 16, (y - y0) * 16];
    // pass 1: ground and borders
    for (const [x, y] of cells) {
      const t = this.at(x, y, z);
      if (!t || !t.ground) continue;
      const [px, py] = P(x, y);
      const piece = this.cat.groundMigrations[t.ground];
      if (piece) { const base = t.baseGround || this.cat.grounds[t.ground].baseGround || BASE[t.ground]; if (base) this.blit(out, this.artOf(base), px, py, { clock }); }
      this.blit(out, this.artOf(t.ground, t.groundVariant || 0), px, py, { clock });
      for (const b of this.borders(x, y, z)) this.blit(out, this.artOf(b), px, py, { clock });
    }
    // pass 2 and 3 in drawing order (north to south)
    for (const [x, y] of cells) {
      const t = this.at(x, y, z);
      const [px, py] = P(x, y);
      if (t) for (const it of t.items || []) {
        const rec = typeof it === "string" ? { id: it } : it;
        if (rec.wall !== undefined) {
          const shape = this.wallShape(x, y, z, rec.wall);
          const row = this.cat.walls[rec.wall];
          const v = Math.floor((x * 7 + y * 13) % 5 === 0 ? 1 : 0);
          this.blit(out, row.variants[shape][v % row.variants[shape].length], px, py, { clock });
        } else this.blit(out, this.artOf(rec.id, rec.variant || 0, rec.rotation || 0), px, py, { clock });
      }
      const s = creatures && this.spawns.get(`${x},${y},${z}`);
      if (s) {
        const kind = this.cat.creatures[s.kind];
        this.blit(out, kind.outfit, px, py, { dir: [0, 1, 1, 1, 2, 3, 3, 3][s.dir ?? 4], phase: 0 });
      }
    }
    if (above !== null) {
      // roofs of the floor above, as seen from outside
      for (const [x, y] of cells) {
        const t = this.at(x, y, above);
        if (!t || !t.ground) continue;
        const [px, py] = P(x, y);
        this.blit(out, this.artOf(t.ground, t.groundVariant || 0), px, py, { clock });
        for (const b of this.borders(x, y, above)) this.blit(out, this.artOf(b), px, py, { clock });
        for (const it of t.items || []) { const rec = typeof it === "string" ? { id: it } : it; if (rec.wall !== undefined) { const row = this.cat.walls[rec.wall]; this.blit(out, row.variants[this.wallShape(x, y, above, rec.wall)][0], px, py); } else this.blit(out, this.artOf(rec.id), px, py, { clock }); }
      }
    }
    return out;
  }
}
