// The element catalog of the embedded assets document: grounds, walls,
// doodads, creatures, hidden keys and ground pieces, plus the bucket order,
// the border table and the token dictionary. Everything is written in a
// fixed order; `order` repeats the key order because the host sorts keys.
import { GROUND_VARIANTS, LETTERS, SPILL, BANKED, outfitName } from "./world-art.mjs";
import { EDGE_NAMES } from "./art/grounds.mjs";
import { WALL_MATERIALS } from "./art/walls.mjs";
import { KINDS } from "./art/creatures.mjs";
import { labelFromSlice } from "./labels.mjs";
import { TOKENS } from "./tokens.mjs";
import { CREATURE_LABELS } from "./names.mjs";

export const FLAME_COLOR = 0xffb020;

// ------------------------------------------------------------ border table

const NW = 1, N = 2, NE = 4, W = 8, E = 16, SW = 32, S = 64, SE = 128;
export const BT = { n: 1, e: 2, s: 3, w: 4, cnw: 5, cne: 6, csw: 7, cse: 8, dnw: 9, dne: 10, dse: 11, dsw: 12 };

/**
 * Border types for a neighbour mask, from one rule: two adjacent sides make
 * an inner diagonal; any other set of sides gives its straight edges (south,
 * east, north, west); a corner neighbour whose two sides are both free gives
 * an outer corner.
 */
export function borderTypes(mask) {
  const has = (b) => (mask & b) !== 0;
  const n = has(N), e = has(E), s = has(S), w = has(W);
  const out = [];
  const sides = [n, e, s, w].filter(Boolean).length;
  if (sides === 2 && n && w) out.push(BT.dnw);
  else if (sides === 2 && n && e) out.push(BT.dne);
  else if (sides === 2 && s && e) out.push(BT.dse);
  else if (sides === 2 && s && w) out.push(BT.dsw);
  else {
    if (s) out.push(BT.s);
    if (e) out.push(BT.e);
    if (n) out.push(BT.n);
    if (w) out.push(BT.w);
  }
  if (has(NW) && !n && !w) out.push(BT.cnw);
  if (has(NE) && !n && !e) out.push(BT.cne);
  if (has(SW) && !s && !w) out.push(BT.csw);
  if (has(SE) && !s && !e) out.push(BT.cse);
  return out;
}

export function borderTable() {
  const table = [];
  for (let mask = 0; mask < 256; mask++) {
    const types = borderTypes(mask);
    if (types.length > 4) throw new Error(`máscara ${mask}: mais de quatro bordas`);
    let packed = 0;
    types.forEach((t, i) => { packed += t * 2 ** (8 * i); });
    table.push(packed);
  }
  return table;
}

// ------------------------------------------------------------------ labels

const GROUND_LABEL = {
  grass: "Grama", dirt: "Terra", sand: "Areia", gravel: "Cascalho", stone: "Piso de pedra", cobblestone: "Calçamento",
  wood: "Piso de madeira", carpet: "Tapete", cave: "Caverna", snow: "Neve", mud: "Lama", roof: "Telhado",
  water: "Água", lava: "Lava", acid: "Ácido", "stairs-up": "Escada ↑", "stairs-down": "Escada ↓", hole: "Buraco",
};
const MAT_WORD = {
  grass: "grama", dirt: "terra", sand: "areia", gravel: "cascalho", stone: "pedra", cobble: "calçamento", wood: "madeira",
  carpet: "tapete", cave: "caverna", snow: "neve", mud: "lama", roof: "telhado", slate: "ardósia", tile: "lajota",
  marble: "mármore", sewer: "esgoto", crypt: "cripta", path: "trilha",
};
const EDGE_WORD = { n: "norte", e: "leste", s: "sul", w: "oeste", cnw: "canto noroeste", cne: "canto nordeste", csw: "canto sudoeste", cse: "canto sudeste", dnw: "diagonal noroeste", dne: "diagonal nordeste", dse: "diagonal sudeste", dsw: "diagonal sudoeste" };

// ----------------------------------------------------------------- builder

export function buildCatalog() {
  const grounds = {}, walls = {}, doodads = {}, creatures = {};
  const hidden = [];
  const groundMigrations = {};

  const edgeBlock = (mat, kind, to, outer, only) => {
    const edges = {};
    for (const e of only || EDGE_NAMES) edges[e] = `pack-auto-${mat}-${kind}-${e}`;
    return { outer, to, edges };
  };
  const landBorders = (mat) => {
    const b = [];
    if (SPILL.includes(mat)) b.push(edgeBlock(mat, "edge", "all", true));
    if (BANKED.includes(mat)) for (const liq of ["water", "lava", "acid", "murky-water"]) b.push(edgeBlock(mat, "bank", liq, false));
    return b;
  };
  const Z = { grass: 40, dirt: 20, sand: 25, gravel: 22, stone: 30, cobble: 35, wood: 30, carpet: 31, cave: 15, snow: 50, mud: 18, roof: 60, slate: 61, tile: 32, marble: 33, sewer: 14, crypt: 16, path: 24 };
  const INDOOR = new Set(["wood", "carpet", "tile", "marble"]);
  const arts = (mat) => Array.from({ length: GROUND_VARIANTS[mat] }, (_, v) => `td_world_floor_${mat}_${LETTERS[v]}`);
  const semantic = { grass: "grass", dirt: "dirt", sand: "sand", gravel: "gravel", stone: "stone", cobblestone: "cobble", wood: "wood", carpet: "carpet", cave: "cave", snow: "snow", mud: "mud", roof: "roof" };
  const brushOf = (mat) => Object.keys(semantic).find((k) => semantic[k] === mat) || `pack-floor-${mat}`;

  const groundRow = (mat, items) => {
    const row = { brush: brushOf(mat), z: Z[mat], items, friends: INDOOR.has(mat) ? ["all"] : [], borders: landBorders(mat) };
    if (mat === "roof" || mat === "slate") {
      const eave = { n: `pack-auto-${mat}-eave-n`, e: `pack-auto-${mat}-eave-e`, s: `pack-auto-${mat}-eave-s`, w: `pack-auto-${mat}-eave-w` };
      row.borders = [{ outer: false, to: "all", edges: eave }, { outer: false, to: "none", edges: eave }];
    }
    return row;
  };

  for (const [key, mat] of Object.entries(semantic)) {
    grounds[key] = { ...groundRow(mat, arts(mat)), label: GROUND_LABEL[key] };
  }
  for (const liq of ["water", "lava", "acid"]) {
    grounds[liq] = {
      brush: liq, z: { water: 10, lava: 11, acid: 12 }[liq], items: [`td_world_floor_${liq}`], appearance: `td_world_floor_${liq}`,
      anim: true, frameMs: { water: 320, lava: 420, acid: 360 }[liq], friends: [], ...(liq === "acid" ? { blocking: true } : {}),
      borders: [{ outer: false, to: "all", edges: { n: `pack-auto-${liq}-shore-n` } }], label: GROUND_LABEL[liq],
    };
  }
  // swamp water: murky, and blocking by its own row (the rules only know water and lava)
  grounds["murky-water"] = {
    brush: "murky-water", z: 9, items: ["td_world_floor_murky"], appearance: "td_world_floor_murky", anim: true, frameMs: 460,
    blocking: true, friends: [], borders: [{ outer: false, to: "all", edges: { n: "pack-auto-murky-shore-n" } }], label: "Água turva",
  };
  grounds["stairs-up"] = { brush: "stairs-up", z: 30, items: ["td_world_stairs_up"], label: GROUND_LABEL["stairs-up"], friends: [], borders: [] };
  grounds["stairs-down"] = { brush: "stairs-down", z: 30, items: ["td_world_stairs_down"], label: GROUND_LABEL["stairs-down"], friends: [], borders: [] };
  grounds.hole = { brush: "hole", z: 20, items: ["td_world_hole"], label: GROUND_LABEL.hole, friends: [], borders: [] };
  for (const k of ["stairs-up", "stairs-down", "hole"]) groundMigrations[k] = "transition";

  // curated variations: one key per art, sharing the semantic brush
  for (const [mat, n] of Object.entries(GROUND_VARIANTS)) {
    for (let v = 0; v < n; v++) {
      const key = `pack-floor-${mat}-${LETTERS[v]}`;
      grounds[key] = { ...groundRow(mat, [`td_world_floor_${mat}_${LETTERS[v]}`]), label: `Chão de ${MAT_WORD[mat]} · ${LETTERS[v].toUpperCase()}` };
    }
  }

  // ---------------------------------------------------------------- walls
  const WALL_LABEL = { stone: "Parede de pedra", cave: "Parede de caverna", crypt: "Parede da cripta", sewer: "Parede do esgoto", brick: "Parede de tijolos", wood: "Parede de madeira", marble: "Parede de mármore", hedge: "Cerca viva" };
  for (const m of WALL_MATERIALS) {
    const h = LETTERS.slice(0, 3).map((l) => `td_world_wall_${m}_h_${l}`), v = LETTERS.slice(0, 3).map((l) => `td_world_wall_${m}_v_${l}`);
    walls[m] = { brush: m, friends: m === "stone" ? ["crypt"] : m === "crypt" ? ["stone"] : [], horizontal: h[0], vertical: v[0], variants: { horizontal: h, vertical: v }, label: WALL_LABEL[m] };
  }

  // -------------------------------------------------------------- doodads
  const D = (key, row) => { doodads[key] = row; return row; };
  const rule = (o) => ({ layer: "bottom", ...o });
  const lit = (intensity, color = FLAME_COLOR) => ({ intensity, color });

  // the rows of the hand-written rules (their behaviour comes from there)
  D("bush", { items: ["td_world_bush_a", "td_world_bush_b"], label: "Arbusto" });
  D("grass-tuft", { items: ["td_world_grass_tuft_a", "td_world_grass_tuft_b"], label: "Tufo de grama" });
  D("flowers", { items: ["td_world_flowers_a", "td_world_flowers_b", "td_world_flowers_c"], label: "Flores" });
  D("bones", { items: ["td_world_bones_a", "td_world_bones_b"], label: "Ossos" });
  D("mushroom", { items: ["td_world_mushroom_a", "td_world_mushroom_b"], label: "Cogumelo" });
  D("small-rocks", { items: ["td_world_small_rocks_a", "td_world_small_rocks_b"], label: "Pedrinhas" });
  D("chair", { items: ["td_world_chair_e"], directions: ["td_world_chair_e", "td_world_chair_s", "td_world_chair_w", "td_world_chair_n"], label: "Cadeira" });
  D("web", { items: ["td_world_web"], label: "Teia" });
  D("rocks", { items: ["td_world_rocks_a", "td_world_rocks_b"], label: "Pedras" });
  D("chest", { items: ["td_world_chest"], appearanceOpen: "td_world_chest_open", label: "Baú" });
  D("crate", { items: ["td_world_crate"], label: "Caixote" });
  D("barrel", { items: ["td_world_barrel"], label: "Barril" });
  D("table", { items: ["td_world_table"], label: "Mesa" });
  D("bed", { items: ["td_world_bed"], label: "Cama" });
  D("bookshelf", { items: ["td_world_bookshelf"], label: "Estante" });
  D("statue", { items: ["td_world_statue"], label: "Estátua" });
  D("sign", { items: ["td_world_sign"], label: "Placa" });
  D("tombstone", { items: ["td_world_tombstone_a", "td_world_tombstone_b"], label: "Lápide" });
  D("campfire", { items: ["td_world_campfire"], appearance: "td_world_campfire", anim: true, frameMs: 150, label: "Fogueira" });
  D("torch-lit", { items: ["td_world_torch"], appearance: "td_world_torch", anim: true, frameMs: 150, label: "Tocha" });
  D("candle-lit", { items: ["td_world_candles"], appearance: "td_world_candles", anim: true, frameMs: 200, label: "Velas" });
  D("pack-full-item-rope", { items: ["td_world_rope"], label: "Corda" });

  // city markers, fields, teleports
  D("city-temple", { items: ["td_world_temple_spot"], label: "Spot do templo", rule: rule({}) });
  D("city-portal", { items: ["td_world_portal"], appearance: "td_world_portal", anim: true, frameMs: 140, label: "Portal de moradia", rule: rule({ light: lit(4, 0xb070e0) }) });
  D("fire-field", { items: ["td_world_fire_field"], appearance: "td_world_fire_field", anim: true, frameMs: 180, label: "Campo de fogo", rule: rule({ light: lit(4) }) });
  D("poison-field", { items: ["td_world_poison_field"], appearance: "td_world_poison_field", anim: true, frameMs: 180, label: "Campo de veneno", rule: rule({}) });
  D("energy-field", { items: ["td_world_energy_field"], appearance: "td_world_energy_field", anim: true, frameMs: 180, label: "Campo de energia", rule: rule({ light: lit(3, 0x86c6e2) }) });
  D("pack-full-world-magic_b", { items: ["td_world_magic_b"], appearance: "td_world_magic_b", anim: true, frameMs: 140, label: "Teleporte mágico", rule: rule({ action: "teleport", light: lit(4, 0x86c6e2) }) });
  D("teleport", { items: ["td_world_magic_b"], appearance: "td_world_magic_b", anim: true, frameMs: 140, label: "Teleporte", rule: rule({ action: "teleport", light: lit(4, 0x86c6e2) }) });

  // doors: the rotation picks the art, h in a face, v in a run seen from above
  for (const kind of ["wood", "iron"]) {
    const word = kind === "wood" ? "madeira" : "ferro";
    for (const o of ["h", "v"]) {
      const other = o === "h" ? "v" : "h";
      D(`pack-door-${kind}-${o}`, {
        items: [`td_world_door_${kind}_${o}`], appearance: `td_world_door_${kind}_${o}`,
        directions: [`td_world_door_${kind}_${o}`, `td_world_door_${kind}_${other}`],
        openDirections: [`td_world_door_${kind}_${o}_open`, `td_world_door_${kind}_${other}_open`],
        appearanceOpen: `td_world_door_${kind}_${o}_open`, itemsOpen: [`td_world_door_${kind}_${o}_open`], door: true,
        label: `Porta de ${word} (${o === "h" ? "horizontal" : "vertical"})`,
        rule: rule({ blocking: true, blockProjectile: true, door: true, appearanceOpen: `td_world_door_${kind}_${o}_open` }),
      });
    }
  }

  // floor-change pieces: items in the stack that are mirrored as grounds
  const piece = (key, art, kind, r, extra = {}) => {
    D(key, { items: [art], appearance: art, label: extra.label || labelFromSlice(art), rule: rule(r), ...extra.row });
    groundMigrations[key] = kind;
  };
  piece("pack-floor-dirt-hole", "td_world_floor_dirt_hole", "transition", { action: "down", baseGround: "pack-floor-dirt-a" }, { label: "Buraco na terra" });
  piece("pack-floor-dirt-hole-hole-down", "td_world_floor_dirt_hole_down", "transition", { action: "down", baseGround: "pack-floor-dirt-a" }, { label: "Buraco fundo na terra" });
  piece("pack-floor-pit", "td_world_floor_pit", "transition", { action: "down", baseGround: "pack-floor-dirt-a" }, { label: "Poço" });
  piece("pack-floor-dirt-pit-edge", "td_world_floor_dirt_pit_edge", "edge", { blocking: true, baseGround: "pack-floor-dirt-a" }, { label: "Borda do poço" });
  piece("pack-floor-dirt-pit-edge-2", "td_world_floor_dirt_pit_edge_2", "edge", { blocking: true, baseGround: "pack-floor-dirt-a" }, { label: "Borda do poço 2" });
  piece("pack-floor-cobble-drain", "td_world_floor_cobble_drain", "transition", { action: "down", useOnly: true, down: { dx: 0, dy: 0 }, baseGround: "pack-floor-cobble-a" }, { label: "Bueiro" });
  piece("pack-trapdoor-closed", "td_world_trapdoor_closed", "state", { action: "down", stepOpen: true, baseGround: "pack-floor-wood-a", appearanceOpen: "td_world_trapdoor_open" }, { label: "Alçapão", row: { appearanceOpen: "td_world_trapdoor_open" } });
  for (const [mat, base] of [["stone", "stone"], ["cave", "cave"], ["crypt", "stone"]]) {
    for (const dir of mat === "crypt" ? ["up"] : ["up", "down"]) {
      const art = `td_world_wall_${mat}_stair_${dir}`;
      const lbl = `Escada na parede de ${MAT_WORD[mat]} (${dir === "up" ? "sobe" : "desce"})`;
      piece(`pack-wall-${mat}-stair-${dir}`, art, "transition", { action: dir, layer: "top", baseGround: base }, { label: lbl });
      piece(`pack-wall-${mat}-stair-${dir}-stairs-${dir}`, art, "transition", { action: dir, layer: "top", baseGround: base }, { label: lbl });
    }
  }
  piece("pack-floor-cave-stairs-down", "td_world_cave_stairs_down", "transition", { action: "down", layer: "top", baseGround: "cave" }, { label: "Escada da caverna ↓" });
  piece("pack-floor-cave-stairs-up", "td_world_cave_stairs_up", "transition", { action: "up", layer: "top", baseGround: "cave" }, { label: "Escada da caverna ↑" });
  D("ladder", { items: ["td_world_ladder"], label: "Escada de mão", rule: rule({ action: "up", useOnly: true, up: { dx: 0, dy: 0 }, rotate: 0 }) });

  // scenery with its own rules
  const scen = (key, items, label, r = {}, extra = {}) => D(key, { items, label, rule: rule(r), ...extra });
  scen("tree-oak", ["td_world_tree_oak_a"], "Carvalho", { blocking: true });
  scen("tree-apple", ["td_world_tree_oak_b"], "Macieira", { blocking: true });
  scen("tree-pine", ["td_world_tree_pine_a"], "Pinheiro", { blocking: true });
  scen("bush-berry", ["td_world_bush_b"], "Arbusto de frutinhas", {});
  scen("flowers-pink", ["td_world_flowers_b"], "Flores cor-de-rosa", {});
  scen("flowers-blue", ["td_world_flowers_c"], "Flores azuis", {});
  scen("mushroom-purple", ["td_world_mushroom_b"], "Cogumelo roxo", {});
  scen("tree-pine-snow", ["td_world_tree_pine_b"], "Pinheiro nevado", { blocking: true });
  scen("tree-dead", ["td_world_tree_dead_a"], "Árvore seca", { blocking: true });
  scen("pressure-plate", ["td_world_pressure_plate"], "Placa de pressão", {});
  scen("pillar", ["td_world_pillar"], "Coluna", { blocking: true, blockProjectile: true });
  scen("fence-h", ["td_world_fence_h"], "Cerca (horizontal)", { blocking: true });
  scen("fence-v", ["td_world_fence_v"], "Cerca (vertical)", { blocking: true });
  scen("well", ["td_world_well"], "Poço d'água", { blocking: true });
  scen("anvil", ["td_world_anvil"], "Bigorna", { blocking: true });
  scen("altar", ["td_world_altar"], "Altar", { blocking: true });
  scen("fountain", ["td_world_fountain"], "Fonte", { blocking: true }, { appearance: "td_world_fountain", anim: true, frameMs: 240 });
  scen("cauldron", ["td_world_cauldron"], "Caldeirão", { blocking: true, light: lit(2, 0x76bb2a) }, { appearance: "td_world_cauldron", anim: true, frameMs: 260 });
  scen("pot", ["td_world_pot_a", "td_world_pot_b"], "Vaso", { blocking: true });
  scen("sack", ["td_world_sack"], "Saco", {});
  scen("log-pile", ["td_world_log_pile"], "Pilha de lenha", { blocking: true });
  scen("chest-open", ["td_world_chest_open"], "Baú aberto", { blocking: true });
  for (const col of ["red", "blue", "purple"]) scen(`banner-${col}`, [`td_world_banner_${col}`], `Estandarte ${{ red: "vermelho", blue: "azul", purple: "roxo" }[col]}`, { layer: "top" });
  scen("wall-decoration", ["td_world_banner_red"], "Enfeite de parede", { layer: "top" });
  scen("torch-wall", ["td_world_torch_wall"], "Tocha de parede", { layer: "top", light: lit(6) }, { appearance: "td_world_torch_wall", anim: true, frameMs: 150 });

  // loot and item art placed on the ground ("pack-full-item-…")
  const ITEM_LABEL = itemLabels();
  for (const [art, label] of Object.entries(ITEM_LABEL)) {
    const key = `pack-full-item-${art.slice("td_items_".length)}`;
    if (doodads[key]) continue;
    D(key, { items: [art], label, rule: rule({}) });
  }

  // blood stains and edge pieces: art for the rules, not for pickers
  for (const s of ["a", "b", "c", "d"]) {
    const key = `pack-full-world-blood_${s}`;
    D(key, { items: [`td_world_blood_${s}`], label: "Sangue", hidden: true });
    hidden.push(key);
  }
  const edgeDoodad = (key, art, label) => { D(key, { items: [art], appearance: art, label, hidden: true }); hidden.push(key); };
  for (const mat of SPILL) for (const e of EDGE_NAMES) edgeDoodad(`pack-auto-${mat}-edge-${e}`, `td_world_floor_${mat}_edge_${e}`, `Borda de ${MAT_WORD[mat]} (${EDGE_WORD[e]})`);
  for (const mat of BANKED) for (const e of EDGE_NAMES) for (const liq of ["water", "lava", "acid"]) {
    const key = `pack-auto-${mat}-bank-${e}`;
    if (!doodads[key]) edgeDoodad(key, `td_world_floor_${mat}_bank_${e}`, `Margem de ${MAT_WORD[mat]} (${EDGE_WORD[e]})`);
  }
  for (const liq of ["water", "lava", "acid", "murky"]) edgeDoodad(`pack-auto-${liq}-shore-n`, `td_world_floor_${liq}_edge_a`, `Beira ${{ water: "d'água", lava: "de lava", acid: "de ácido", murky: "de água turva" }[liq]}`);
  for (const [mat, word] of [["roof", "do telhado"], ["slate", "de ardósia"]]) {
    edgeDoodad(`pack-auto-${mat}-eave-s`, `td_world_${mat}_eave_s`, `Beiral ${word}`);
    edgeDoodad(`pack-auto-${mat}-eave-n`, `td_world_${mat}_eave_n`, `Cumeeira ${word}`);
    edgeDoodad(`pack-auto-${mat}-eave-e`, `td_world_${mat}_eave_e`, `Oitão ${word} (leste)`);
    edgeDoodad(`pack-auto-${mat}-eave-w`, `td_world_${mat}_eave_w`, `Oitão ${word} (oeste)`);
  }
  // the hand-written rules also name this one, so it stays offered
  for (const k of ["city-temple", "city-portal"]) if (hidden.includes(k)) throw new Error(k);

  // ---------------------------------------------------------- creatures
  for (const kind of Object.keys(KINDS)) {
    if (kind === "hero_knight") continue;
    creatures[kind] = { name: kind, outfit: outfitName(kind), w: 1, h: 1, label: CREATURE_LABELS[kind] };
  }

  mirrorGroundPieces({ grounds, doodads, groundMigrations });

  const catalog = { grounds, walls, doodads, creatures, hidden, groundMigrations };
  const order = { grounds: Object.keys(grounds), walls: Object.keys(walls), doodads: Object.keys(doodads), creatures: Object.keys(creatures) };
  return { catalog, order, borderTables: borderTable(), tokens: TOKENS };
}

// The finished catalog carries every ground piece twice: as the item that can
// lie in a stack and as the ground a tile can have, built from the same row.
function mirrorGroundPieces({ grounds, doodads, groundMigrations }) {
  for (const key of Object.keys(groundMigrations)) {
    const d = doodads[key];
    if (!d || grounds[key]) continue;
    const art = d.appearance || d.items[0];
    const g = { items: [art], appearance: art, label: d.label, anim: false };
    if (d.directions) g.directions = d.directions;
    const r = d.rule || {};
    for (const f of ["action", "up", "down", "front", "layer", "blocking", "dontHide", "baseGround", "useOnly", "rotate", "stepOpen"]) if (r[f] !== undefined) g[f] = r[f];
    if (d.appearanceOpen || r.appearanceOpen) g.appearanceOpen = d.appearanceOpen || r.appearanceOpen;
    if (d.preview) g.preview = d.preview;
    g.brush = key;
    g.z = 20;
    g.friends = [];
    g.borders = [];
    grounds[key] = g;
  }
}

export function itemLabels() {
  return {
    td_items_weapon_dagger: "Adaga", td_items_weapon_short_sword: "Espada curta", td_items_weapon_sword: "Espada", td_items_weapon_hand_axe: "Machadinha",
    td_items_weapon_war_hammer: "Martelo de guerra", td_items_weapon_club: "Clava", td_items_weapon_mace: "Maça", td_items_weapon_quarterstaff: "Bastão",
    td_items_weapon_bow: "Arco", td_items_weapon_staff: "Cajado", td_items_weapon_wand: "Varinha",
    td_items_shield_wood: "Escudo de madeira", td_items_shield_steel: "Escudo de aço",
    td_items_leather_helm: "Capacete de couro", td_items_steel_helm: "Elmo de aço", td_items_leather_chest: "Armadura de couro", td_items_steel_chest: "Cota de aço",
    td_items_leather_pant: "Calça de couro", td_items_steel_pant: "Calça de aço", td_items_leather_boot: "Botas de couro", td_items_steel_boot: "Botas de aço",
    td_items_leather_glove: "Luvas de couro", td_items_steel_glove: "Manoplas de aço",
    td_items_amulet_silver: "Amuleto de prata", td_items_amulet_gold: "Amuleto de ouro", td_items_ring_silver: "Anel de prata", td_items_ring_gold: "Anel de ouro",
    td_items_potion_red: "Poção vermelha", td_items_potion_blue: "Poção azul", td_items_potion_green: "Poção verde", td_items_potion_purple: "Poção roxa", td_items_potion_yellow: "Poção amarela",
    td_items_gem_sapphire: "Safira", td_items_gem_amethyst: "Ametista", td_items_gem_jade: "Jade", td_items_gem_garnet: "Granada", td_items_gem_ruby: "Rubi", td_items_gem_topaz: "Topázio", td_items_gem_emerald: "Esmeralda",
    td_items_crystal_full: "Cristal cheio", td_items_crystal_empty: "Cristal vazio",
    td_items_coins_gold: "Moedas de ouro", td_items_coins_silver: "Moedas de prata", td_items_coins_copper: "Moedas de cobre",
    td_items_sack_tint: "Saco de espólio", td_items_rope: "Corda", td_items_bolt: "Raio", td_items_key: "Chave", td_items_scroll: "Pergaminho", td_items_book: "Livro",
    td_items_bone: "Osso", td_items_meat: "Carne", td_items_bread: "Pão", td_items_apple: "Maçã", td_items_torch: "Tocha", td_items_arrow: "Flecha",
    td_items_fang: "Presa", td_items_skull: "Caveira", td_items_heart: "Coração", td_items_ore: "Minério", td_items_feather: "Pena",
  };
}
