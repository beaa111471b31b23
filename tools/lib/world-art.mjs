// Builds the whole art set: every sprite, item appearance and outfit, in a
// fixed order. The names follow the art pack convention the catalog and the
// rules quote ("td_world_…", "td_items_…", "td_monsters_…", "td_portrait_…",
// "td_interface_…", "tiny_dungeon_fx_…").
import { ArtSet } from "./artset.mjs";
import { Canvas } from "./canvas.mjs";
import { TEXTURES, LIQUIDS, EDGE_NAMES, spillEdge, bankEdge, shoreEdge } from "./art/grounds.mjs";
import { WALL_MATERIALS, wallArt, doorArt, transitionArt } from "./art/walls.mjs";
import * as P from "./art/props.mjs";
import { itemArt } from "./art/items.mjs";
import { ball, impact, burn, spark, namedEffect, DIRS, FAMILIES, SINGLE_EFFECTS } from "./art/fx.mjs";
import { KINDS, FACINGS, PHASES, drawCreature, drawDead } from "./art/creatures.mjs";
import { PORTRAIT_CLASSES, portrait, interfaceArt } from "./art/faces.mjs";
import { tone, RAMPS } from "./palette.mjs";
import { withAlpha } from "./canvas.mjs";
import { hashString } from "./rng.mjs";

export const LETTERS = ["a", "b", "c", "d"];
export const GROUND_VARIANTS = { grass: 4, dirt: 4, sand: 3, gravel: 3, stone: 4, cobble: 4, wood: 3, carpet: 2, cave: 4, snow: 3, mud: 2, roof: 2, slate: 2, tile: 2, marble: 2, sewer: 2, crypt: 3, path: 3 };
export const SPILL = ["grass", "dirt", "sand", "gravel", "snow", "mud"];
export const BANKED = ["grass", "dirt", "sand", "gravel", "snow", "mud"];
export const LIQUID_FRAMES = 4;
export const LIQUID_MS = { water: 320, lava: 420, acid: 360, murky: 460 };
export const RIM = { grass: tone("grass", 1), dirt: tone("dirt", 1), sand: tone("sand", 0), gravel: tone("gravel", 0), snow: tone("snow", 1), mud: tone("mud", 0) };
export const BANK_FACE = { grass: "dirt", dirt: "dirt", sand: "sand", gravel: "gravel", snow: "snow", mud: "mud" };

/** Outfit sprite name of a creature kind in the art set. */
export function outfitName(kind) {
  if (kind === "hero_knight") return "td_monsters_knight";
  if (kind === "knight") return "td_monsters_dark_knight";
  return `td_monsters_${kind}`;
}

function addSingle(art, name, canvas) {
  art.sprite(name, canvas);
}

function addAnim(art, base, frames, frameMs, itemId = base) {
  const names = frames.map((f, i) => art.sprite(`${base}_${i + 1}`, f));
  art.item(itemId, { sprites: names, phases: names.length, frameMs });
  return names;
}

// Effects are looked up by their first frame's name ("…_fireimpact_1").
function addEffect(art, base, frames, frameMs) {
  return addAnim(art, base, frames, frameMs, `${base}_1`);
}

/** Tall art (16 × 32) is one sprite raised half a tile so its foot stays on its tile. */
function addTall(art, name, canvas) {
  art.sprite(name, canvas);
  art.item(name, { sprites: [name], offsetY: -(canvas.h - 16) / 2 });
}

export function buildArt() {
  const art = new ArtSet();

  // grounds and their variations
  for (const [mat, n] of Object.entries(GROUND_VARIANTS)) {
    for (let v = 0; v < n; v++) addSingle(art, `td_world_floor_${mat}_${LETTERS[v]}`, TEXTURES[mat](v));
  }
  for (const [liq, make] of Object.entries(LIQUIDS)) {
    addAnim(art, `td_world_floor_${liq}`, [0, 1, 2, 3].map((f) => make(f)), LIQUID_MS[liq]);
  }
  // edges laid by the autoborder
  for (const mat of SPILL) {
    const tex = TEXTURES[mat](0);
    for (const e of EDGE_NAMES) addSingle(art, `td_world_floor_${mat}_edge_${e}`, spillEdge(tex, e, hashString(mat + "edge"), RIM[mat]));
  }
  for (const mat of BANKED) {
    const tex = TEXTURES[mat](0);
    for (const e of EDGE_NAMES) addSingle(art, `td_world_floor_${mat}_bank_${e}`, bankEdge(tex, e, BANK_FACE[mat]));
  }
  addAnim(art, "td_world_floor_water_edge_a", [0, 1, 2, 3].map((f) => shoreEdge("water", f, "#cfe6ee")), LIQUID_MS.water);
  addAnim(art, "td_world_floor_lava_edge_a", [0, 1, 2, 3].map((f) => shoreEdge("lava", f, tone("lava", 6))), LIQUID_MS.lava);
  addAnim(art, "td_world_floor_acid_edge_a", [0, 1, 2, 3].map((f) => shoreEdge("acid", f, tone("acid", 6))), LIQUID_MS.acid);
  addAnim(art, "td_world_floor_murky_edge_a", [0, 1, 2, 3].map((f) => shoreEdge("murky", f, tone("murky", 6))), LIQUID_MS.murky);
  // roof rims: the eave hangs over the south face, the ridge catches light
  // on the north, the gable ends are in shade
  for (const roof of ["roof", "slate"]) {
    const r = roof === "roof" ? RAMPS.roof : RAMPS.roofSlate;
    const eave = new Canvas(16, 16);
    for (let x = 0; x < 16; x++) { eave.put(x, 13, r[r.length - 1]); eave.put(x, 14, r[1]); eave.put(x, 15, r[0]); if (x % 4 === 1) eave.put(x, 12, r[r.length - 1]); }
    addSingle(art, `td_world_${roof}_eave_s`, eave);
    const ridge = new Canvas(16, 16);
    for (let x = 0; x < 16; x++) { ridge.put(x, 0, r[0]); ridge.put(x, 1, r[r.length - 1]); if (x % 3 === 0) ridge.put(x, 2, withAlpha(r[r.length - 1], 160)); }
    addSingle(art, `td_world_${roof}_eave_n`, ridge);
    for (const side of ["e", "w"]) {
      const g = new Canvas(16, 16);
      const x0 = side === "w" ? 0 : 15, dx = side === "w" ? 1 : -1;
      for (let y = 0; y < 16; y++) { g.put(x0, y, r[0]); g.put(x0 + dx, y, withAlpha(r[0], 140)); }
      addSingle(art, `td_world_${roof}_eave_${side}`, g);
    }
  }

  // walls, doors, floor changes
  for (const m of WALL_MATERIALS) for (let v = 0; v < 3; v++) {
    const { h, v: top } = wallArt(m, v);
    addSingle(art, `td_world_wall_${m}_h_${LETTERS[v]}`, h);
    addSingle(art, `td_world_wall_${m}_v_${LETTERS[v]}`, top);
  }
  for (const kind of ["wood", "iron"]) for (const o of ["h", "v"]) {
    addSingle(art, `td_world_door_${kind}_${o}`, doorArt(kind, o, false));
    addSingle(art, `td_world_door_${kind}_${o}_open`, doorArt(kind, o, true));
  }
  for (const [name, c] of Object.entries(transitionArt())) addSingle(art, name, c);

  // objects
  for (const [k, v] of [["oak", 0], ["oak", 1], ["pine", 0], ["pine", 1], ["dead", 0]]) addTall(art, `td_world_tree_${k}_${LETTERS[v]}`, P.tree(k, v));
  for (let v = 0; v < 2; v++) addSingle(art, `td_world_bush_${LETTERS[v]}`, P.bush(v));
  for (let v = 0; v < 2; v++) addSingle(art, `td_world_grass_tuft_${LETTERS[v]}`, P.grassTuft(v));
  for (let v = 0; v < 3; v++) addSingle(art, `td_world_flowers_${LETTERS[v]}`, P.flowers(v));
  for (let v = 0; v < 2; v++) addSingle(art, `td_world_mushroom_${LETTERS[v]}`, P.mushroom(v));
  for (let v = 0; v < 2; v++) addSingle(art, `td_world_rocks_${LETTERS[v]}`, P.rocks(true, v));
  for (let v = 0; v < 2; v++) addSingle(art, `td_world_small_rocks_${LETTERS[v]}`, P.rocks(false, v));
  for (let v = 0; v < 2; v++) addSingle(art, `td_world_bones_${LETTERS[v]}`, P.bones(v));
  addSingle(art, "td_world_web", P.web());
  addSingle(art, "td_world_chest", P.chest(false));
  addSingle(art, "td_world_chest_open", P.chest(true));
  addSingle(art, "td_world_crate", P.crate());
  addSingle(art, "td_world_barrel", P.barrel());
  addSingle(art, "td_world_table", P.table());
  for (const d of ["e", "s", "w", "n"]) addSingle(art, `td_world_chair_${d}`, P.chair(d));
  addTall(art, "td_world_bed", P.bed());
  addSingle(art, "td_world_bookshelf", P.bookshelf());
  addTall(art, "td_world_statue", P.statue());
  addTall(art, "td_world_pillar", P.pillar());
  addSingle(art, "td_world_sign", P.sign());
  for (let v = 0; v < 2; v++) addSingle(art, `td_world_tombstone_${LETTERS[v]}`, P.tombstone(v));
  addSingle(art, "td_world_fence_h", P.fence("h"));
  addSingle(art, "td_world_fence_v", P.fence("v"));
  addSingle(art, "td_world_well", P.well());
  addSingle(art, "td_world_anvil", P.anvil());
  addSingle(art, "td_world_altar", P.altar());
  addAnim(art, "td_world_fountain", [0, 1, 2].map((f) => P.fountain(f)), 240);
  addAnim(art, "td_world_cauldron", [0, 1, 2].map((f) => P.cauldron(f)), 260);
  for (const col of ["red", "blue", "purple"]) addSingle(art, `td_world_banner_${col}`, P.banner(col));
  for (let v = 0; v < 2; v++) addSingle(art, `td_world_pot_${LETTERS[v]}`, P.pot(v));
  addSingle(art, "td_world_sack", P.sack());
  addSingle(art, "td_world_log_pile", P.logPile());
  addAnim(art, "td_world_campfire", [0, 1, 2].map((f) => P.campfire(f)), 150);
  addAnim(art, "td_world_torch", [0, 1, 2].map((f) => P.torch(f, false)), 150);
  addAnim(art, "td_world_torch_wall", [0, 1, 2].map((f) => P.torch(f, true)), 150);
  addAnim(art, "td_world_candles", [0, 1, 2].map((f) => P.candles(f)), 200);
  for (const kind of ["fire", "poison", "energy"]) addAnim(art, `td_world_${kind}_field`, [0, 1, 2, 3].map((f) => P.field(kind, f)), 180);
  addSingle(art, "td_world_temple_spot", P.templeMarker());
  addAnim(art, "td_world_portal", [0, 1, 2, 3].map((f) => P.portal(f, "purple")), 140);
  addAnim(art, "td_world_magic_b", [0, 1, 2, 3].map((f) => P.portal(f, "ice")), 140);
  addSingle(art, "td_world_rope", P.rope());
  addSingle(art, "td_world_pressure_plate", P.pressurePlate());
  addSingle(art, "td_world_ladder", P.ladder());
  for (const s of ["a", "b", "c", "d"]) {
    addSingle(art, `td_world_blood_${s}`, P.bloodPool(s, false));
    addSingle(art, `td_world_blood_${s}_tint`, P.bloodPool(s, true));
  }

  // inventory icons
  for (const [name, c] of Object.entries(itemArt())) addSingle(art, name, c);

  // effects
  for (const fam of FAMILIES) {
    const b = `tiny_dungeon_fx_${fam}ball`;
    addSingle(art, b, ball(fam, null, 0));
    for (const d of DIRS) addAnim(art, `${b}_${d}`, [0, 1].map((f) => ball(fam, d, f)), 90);
    addEffect(art, `tiny_dungeon_fx_${fam}impact`, [0, 1, 2, 3].map((f) => impact(fam, f, 4)), 100);
    addEffect(art, `tiny_dungeon_fx_${fam}burn`, [0, 1, 2, 3].map((f) => burn(fam, f)), 120);
    addEffect(art, `tiny_dungeon_fx_${fam}spark`, [0, 1, 2, 3].map((f) => spark(fam, f)), 100);
  }
  for (const name of SINGLE_EFFECTS) addEffect(art, `tiny_dungeon_fx_${name}`, namedEffect(name), name.startsWith("slash") || ["bash", "cut", "pierce", "swing"].includes(name) ? 80 : 120);

  // creatures
  for (const kind of Object.keys(KINDS)) {
    const base = outfitName(kind);
    const sprites = [];
    for (let ph = 0; ph < PHASES; ph++) for (const d of FACINGS) sprites.push(art.sprite(`${base}_${d}_${ph}`, drawCreature(kind, d, ph)));
    const dead = art.sprite(`${base}_dead`, drawDead(kind));
    const big = KINDS[kind].canvas > 1;
    const app = { sprites, patterns: [4, 1], phases: PHASES, dead: [dead], size: KINDS[kind].size || [1, 1] };
    if (big) app.anchor = "bottom-center";
    art.outfit(base, app);
    // the plain sprite name shows the standing south view (icons, bestiary)
    art.item(base, { sprites: [sprites[2]] });
  }

  // portraits and interface
  for (const cls of PORTRAIT_CLASSES) for (let v = 1; v <= 5; v++) for (const sex of ["m", "f"]) addSingle(art, `td_portrait_${cls}_${v}${sex}`, portrait(cls, v, sex));
  for (const [name, c] of Object.entries(interfaceArt())) addSingle(art, name, c);

  // every sprite is also an item of its own name unless an appearance says otherwise
  for (const name of art.sprites.keys()) if (!art.items.has(name)) art.item(name, { sprites: [name] });
  return art;
}
