// The shipped world "Dovoduder": a surface of 144 × 144 tiles (floor 7) with
// two towns, a lake, forests, a snowy north, a swamp, ruins, a graveyard and
// a rocky hill, and below it a sewer with the rat king's chamber, a cave
// with a deeper lava grotto, a crypt and a cellar. Seeded and deterministic.
import { MapDoc } from "./mapdoc.mjs";
import { createRng, hash2, tileNoise } from "./rng.mjs";

export const SIZE = 144;
const SURFACE = 7;

const key = (x, y) => `${x},${y}`;

function variant(x, y, weights, seed) {
  const r = hash2(x, y, seed);
  let acc = 0;
  for (let i = 0; i < weights.length; i++) { acc += weights[i]; if (r < acc) return i; }
  return 0;
}

const VARIANT_WEIGHTS = { grass: [0.55, 0.33, 0.08, 0.04], dirt: [0.5, 0.3, 0.15, 0.05], sand: [0.5, 0.3, 0.2], gravel: [0.5, 0.3, 0.2], stone: [0.45, 0.3, 0.15, 0.1], cobblestone: [0.4, 0.25, 0.2, 0.15], wood: [0.5, 0.3, 0.2], carpet: [0.8, 0.2], cave: [0.4, 0.3, 0.2, 0.1], snow: [0.5, 0.3, 0.2], mud: [0.7, 0.3], roof: [0.8, 0.2] };

export function generateWorld() {
  const m = new MapDoc("Dovoduder");
  const rng = createRng("dovoduder");
  const reserved = new Set();
  const reserve = (x, y) => reserved.add(key(x, y));
  const reserveRect = (x0, y0, x1, y1) => { for (let y = y0; y <= y1; y++) for (let x = x0; x <= x1; x++) reserve(x, y); };
  const G = (x, y, z, g) => {
    const t = m.ground(x, y, z, g);
    const w = VARIANT_WEIGHTS[g];
    if (w) { const v = variant(x, y, w, z * 31 + g.length); if (v) t.groundVariant = v; }
    return t;
  };
  const groundAt = (x, y, z = SURFACE) => m.peek(x, y, z)?.ground;

  // ------------------------------------------------------------ terrain
  const lake = { x: 98, y: 36, rx: 17, ry: 11 };
  const inLake = (x, y, pad = 0) => {
    const nx = (x - lake.x) / (lake.rx + pad), ny = (y - lake.y) / (lake.ry + pad);
    return nx * nx + ny * ny + (tileNoise(x, y, 256, 6, 5) - 0.5) * 0.5 < 1;
  };
  const snowy = (x, y) => x + y * 1.3 + tileNoise(x, y, 256, 10, 8) * 14 < 48;
  const swampy = (x, y) => y > 112 && x > 56 && x < 100 && tileNoise(x, y, 256, 9, 12) > 0.32;
  const rocky = (x, y) => { const dx = (x - 18) / 15, dy = (y - 122) / 15; return dx * dx + dy * dy + (tileNoise(x, y, 256, 5, 14) - 0.5) * 0.6 < 1; };

  for (let y = 0; y < SIZE; y++) for (let x = 0; x < SIZE; x++) {
    let g = "grass";
    if (snowy(x, y)) g = "snow";
    else if (rocky(x, y)) g = "gravel";
    else if (swampy(x, y)) g = tileNoise(x, y, 256, 4, 13) > 0.62 ? "murky-water" : "mud";
    else if (tileNoise(x, y, 256, 8, 21) > 0.8) g = "dirt";
    if (inLake(x, y)) g = "water";
    else if (inLake(x, y, 2) && g !== "snow") g = "sand";
    G(x, y, SURFACE, g);
  }

  // ---------------------------------------------------------------- roads
  const road = (pts, width = 2, g = "dirt") => {
    for (let i = 0; i + 1 < pts.length; i++) {
      const [x0, y0] = pts[i], [x1, y1] = pts[i + 1];
      const n = Math.max(Math.abs(x1 - x0), Math.abs(y1 - y0));
      for (let s = 0; s <= n; s++) {
        const x = Math.round(x0 + ((x1 - x0) * s) / n), y = Math.round(y0 + ((y1 - y0) * s) / n);
        const wob = Math.round((tileNoise(x, y, 256, 8, 40) - 0.5) * 2);
        for (let a = 0; a < width; a++) for (let b = 0; b < width; b++) {
          const xx = x + a + (Math.abs(x1 - x0) < Math.abs(y1 - y0) ? wob : 0), yy = y + b + (Math.abs(x1 - x0) >= Math.abs(y1 - y0) ? wob : 0);
          if (xx < 1 || yy < 1 || xx >= SIZE - 1 || yy >= SIZE - 1) continue;
          const cur = groundAt(xx, yy);
          if (cur === "water" || cur === "murky-water") { G(xx, yy, SURFACE, "wood"); m.tile(xx, yy, SURFACE).groundManual = true; }
          else if (cur !== "cobblestone") G(xx, yy, SURFACE, cur === "snow" ? "snow" : g);
          reserve(xx, yy);
        }
      }
    }
  };
  road([[44, 90], [46, 104], [70, 104], [96, 106], [104, 106]]);     // Vila Brumosa → Porto Cinzento
  road([[62, 74], [66, 67]]);                                           // to the graveyard
  road([[44, 58], [42, 44], [30, 30], [20, 18]]);                        // north to the snow
  road([[46, 104], [30, 112], [26, 118]]);                               // to the rocky hill
  road([[62, 66], [80, 52], [86, 48]]);                                  // to the lake
  road([[112, 92], [120, 70], [126, 40], [128, 28]]);                    // east to the ruins

  // --------------------------------------------------------- buildings
  const roofOver = (x0, y0, x1, y1, z, g = "roof") => { for (let y = y0; y <= y1; y++) for (let x = x0; x <= x1; x++) G(x, y, z, g); };
  const building = (x0, y0, w, h, o = {}) => {
    const z = o.z ?? SURFACE, x1 = x0 + w - 1, y1 = y0 + h - 1;
    for (let y = y0; y <= y1; y++) for (let x = x0; x <= x1; x++) { G(x, y, z, o.floor || "wood"); m.clearItems(x, y, z); reserve(x, y); }
    for (let x = x0; x <= x1; x++) { m.wall(x, y0, z, o.wall || "brick"); m.wall(x, y1, z, o.wall || "brick"); }
    for (let y = y0; y <= y1; y++) { m.wall(x0, y, z, o.wall || "brick"); m.wall(x1, y, z, o.wall || "brick"); }
    const doors = o.doors || [["s", Math.floor(w / 2)]];
    for (const [side, at] of doors) {
      const [dx, dy, door] = side === "s" ? [x0 + at, y1, "h"] : side === "n" ? [x0 + at, y0, "h"] : side === "w" ? [x0, y0 + at, "v"] : [x1, y0 + at, "v"];
      m.clearItems(dx, dy, z);
      m.item(dx, dy, z, `pack-door-${o.door || "wood"}-${door}`);
      const ox = side === "w" ? -1 : side === "e" ? 1 : 0, oy = side === "s" ? 1 : side === "n" ? -1 : 0;
      if (z === SURFACE && groundAt(dx + ox, dy + oy) !== "cobblestone") G(dx + ox, dy + oy, z, "dirt");
      reserve(dx + ox, dy + oy);
    }
    if (o.roof !== false) roofOver(x0, y0, x1, y1, z - 1, o.roof || "roof");
    return { x0, y0, x1, y1 };
  };
  const sign = (x, y, z, text) => { m.item(x, y, z, { id: "sign", text }); reserve(x, y); };
  const put = (x, y, z, it) => { m.item(x, y, z, it); reserve(x, y); };

  // ------------------------------------------------------ Vila Brumosa
  const A = { x0: 26, y0: 56, x1: 64, y1: 92, name: "Vila Brumosa" };
  for (let y = A.y0; y <= A.y1; y++) for (let x = A.x0; x <= A.x1; x++) { reserve(x, y); if (groundAt(x, y) === "water") G(x, y, SURFACE, "grass"); }
  // plaza and streets
  for (let y = 68; y <= 80; y++) for (let x = 36; x <= 54; x++) G(x, y, SURFACE, "cobblestone");
  for (let y = 80; y <= 92; y++) for (let x = 43; x <= 46; x++) G(x, y, SURFACE, "cobblestone");
  for (let y = 56; y <= 68; y++) for (let x = 43; x <= 46; x++) G(x, y, SURFACE, "cobblestone");
  for (let x = 26; x <= 36; x++) for (let y = 73; y <= 75; y++) G(x, y, SURFACE, "cobblestone");
  for (let x = 54; x <= 64; x++) for (let y = 73; y <= 75; y++) G(x, y, SURFACE, "cobblestone");
  put(45, 74, SURFACE, "fountain");
  for (const [x, y] of [[38, 70], [52, 70], [38, 78], [52, 78]]) put(x, y, SURFACE, "torch-lit");
  // the drain into the sewer
  m.ground(49, 77, SURFACE, "pack-floor-cobble-drain"); reserve(49, 77);
  // temple (marble) with the temple spot
  const temple = building(39, 57, 13, 10, { wall: "marble", floor: "pack-floor-marble-a", door: "wood", doors: [["s", 6]], roof: "pack-floor-slate-a" });
  for (let y = 58; y <= 65; y++) for (let x = 40; x <= 50; x++) if (x === 45) G(x, y, SURFACE, "carpet");
  put(45, 59, SURFACE, "altar");
  for (const x of [41, 49]) for (const y of [59, 63]) put(x, y, SURFACE, "pillar");
  for (const x of [43, 47]) put(x, 59, SURFACE, "candle-lit");
  put(45, 62, SURFACE, { id: "city-temple", city: A.name, radius: 30 });
  m.start = { x: 45, y: 63, z: SURFACE, dir: 4 };
  put(45, 69, SURFACE, { id: "city-portal", city: A.name });
  sign(47, 67, SURFACE, "Templo de Vila Brumosa. Aqui os caídos voltam à vida.");
  // houses with roofs on the floor above
  const houseA = [
    [28, 60, 7, 6, [["e", 3]]], [28, 78, 7, 7, [["e", 2]]], [55, 60, 8, 6, [["w", 3]]], [57, 78, 7, 6, [["w", 2]]],
    [30, 86, 6, 5, [["n", 3]]], [50, 84, 7, 6, [["w", 3]]],
  ];
  houseA.forEach(([x, y, w, h, doors], i) => {
    building(x, y, w, h, { wall: i % 2 ? "wood" : "brick", floor: "wood", doors });
    put(x + 1, y + 1, SURFACE, i % 3 === 0 ? "bed" : "bookshelf");
    put(x + w - 2, y + 1, SURFACE, "barrel");
    put(x + 2, y + h - 2, SURFACE, "table");
    put(x + 3, y + h - 2, SURFACE, { id: "chair", rotation: 2 });
    put(x + w - 2, y + h - 2, SURFACE, "candle-lit");
  });
  // the tavern: two storeys, stairs inside, roof above the upper floor
  building(30, 66, 8, 7, { wall: "wood", floor: "wood", doors: [["e", 3]], roof: false });
  building(30, 66, 8, 7, { z: 6, wall: "wood", floor: "wood", doors: [], roof: "roof" });
  for (let y = 67; y <= 71; y++) for (let x = 31; x <= 36; x++) if ((x + y) % 2 === 0) G(x, y, 6, "carpet");
  m.ground(31, 71, SURFACE, "stairs-up"); m.ground(31, 71, 6, "stairs-down");
  for (const [x, y, it] of [[33, 68, "table"], [35, 68, "table"], [34, 68, "chair"], [36, 70, "barrel"], [36, 71, "barrel"], [33, 70, "candle-lit"]]) put(x, y, SURFACE, it);
  for (const [x, y, it] of [[31, 67, "bed"], [33, 67, "bed"], [36, 67, "bookshelf"], [35, 70, "chest"]]) put(x, y, 6, it);
  sign(39, 71, SURFACE, "Taverna do Corvo Bêbado. Quartos no andar de cima.");
  // market stalls
  for (const [x, y, it] of [[40, 72, "crate"], [41, 72, "barrel"], [49, 72, "crate"], [50, 72, "sack"], [40, 76, "table"], [50, 76, "table"], [41, 76, "pot"]]) put(x, y, SURFACE, it);
  put(57, 70, SURFACE, "well");
  put(44, 92, SURFACE, { id: "sign", text: "Vila Brumosa. Ao sul: Porto Cinzento. A oeste: as Colinas Pedregosas." });

  // ---------------------------------------------------- Porto Cinzento
  const B = { x0: 96, y0: 92, x1: 132, y1: 124, name: "Porto Cinzento" };
  for (let y = B.y0; y <= B.y1; y++) for (let x = B.x0; x <= B.x1; x++) { reserve(x, y); if (["water", "mud", "murky-water"].includes(groundAt(x, y))) G(x, y, SURFACE, "grass"); }
  for (let y = 104; y <= 112; y++) for (let x = 104; x <= 124; x++) G(x, y, SURFACE, "cobblestone");
  for (let y = 112; y <= 124; y++) for (let x = 113; x <= 115; x++) G(x, y, SURFACE, "cobblestone");
  // harbour: a pond with a wooden pier
  for (let y = 116; y <= 124; y++) for (let x = 118; x <= 132; x++) G(x, y, SURFACE, y > 117 ? "water" : "sand");
  for (let y = 117; y <= 122; y++) { G(124, y, SURFACE, "wood"); m.tile(124, y, SURFACE).groundManual = true; }
  const templeB = building(108, 94, 11, 9, { wall: "stone", floor: "stone", doors: [["s", 5]], roof: "pack-floor-slate-a" });
  put(113, 97, SURFACE, { id: "city-temple", city: B.name, radius: 28 });
  put(113, 95, SURFACE, "altar"); put(110, 95, SURFACE, "candle-lit"); put(116, 95, SURFACE, "candle-lit");
  put(113, 106, SURFACE, { id: "city-portal", city: B.name });
  put(118, 108, SURFACE, "campfire");
  const housesB = [[98, 96, 7, 6, [["e", 3]]], [98, 106, 6, 6, [["e", 2]]], [126, 96, 6, 7, [["w", 3]]], [104, 114, 7, 6, [["e", 2]]], [126, 104, 6, 6, [["w", 2]]]];
  housesB.forEach(([x, y, w, h, doors], i) => {
    building(x, y, w, h, { wall: i % 2 ? "brick" : "wood", floor: "wood", doors, roof: i % 2 ? "pack-floor-slate-a" : "roof" });
    put(x + 1, y + 1, SURFACE, "bed"); put(x + w - 2, y + 1, SURFACE, "crate"); put(x + 2, y + h - 2, SURFACE, "candle-lit");
  });
  // the trapdoor in the store room, into the cellar
  m.ground(100, 109, SURFACE, "pack-trapdoor-closed"); reserve(100, 109);
  sign(106, 112, SURFACE, "Porto Cinzento. Cuidado com o alçapão do armazém!");
  for (const [x, y] of [[104, 104], [124, 104], [104, 112], [124, 112]]) put(x, y, SURFACE, "torch-lit");
  // teleport stone between the two towns
  put(121, 110, SURFACE, { id: "teleport", destination: { x: 47, y: 80, z: SURFACE } });
  put(47, 81, SURFACE, { id: "teleport", destination: { x: 120, y: 110, z: SURFACE } });
  sign(122, 109, SURFACE, "Pedra de teleporte: leva a Vila Brumosa.");
  sign(48, 81, SURFACE, "Pedra de teleporte: leva a Porto Cinzento.");
  // a farm with scarecrows
  for (let y = 94; y <= 102; y++) for (let x = 84; x <= 94; x++) { G(x, y, SURFACE, "dirt"); reserve(x, y); if (y % 2 === 0 && x % 3 !== 0) m.item(x, y, SURFACE, "grass-tuft"); }
  for (let x = 83; x <= 95; x++) { m.item(x, 93, SURFACE, "fence-h"); m.item(x, 103, SURFACE, "fence-h"); }

  // -------------------------------------------------- graveyard & crypt
  for (let y = 58; y <= 72; y++) for (let x = 66; x <= 82; x++) { reserve(x, y); if (tileNoise(x, y, 256, 3, 57) > 0.6) G(x, y, SURFACE, "dirt"); }
  for (let x = 66; x <= 82; x++) { m.item(x, 57, SURFACE, "fence-h"); m.item(x, 73, SURFACE, "fence-h"); }
  for (let y = 58; y <= 72; y++) { m.item(65, y, SURFACE, "fence-v"); m.item(83, y, SURFACE, "fence-v"); }
  m.clearItems(65, 66, SURFACE); m.clearItems(65, 67, SURFACE);
  for (let y = 60; y <= 70; y += 3) for (let x = 68; x <= 74; x += 3) put(x, y, SURFACE, "tombstone");
  put(70, 71, SURFACE, "tree-dead");
  building(76, 59, 6, 6, { wall: "crypt", floor: "stone", doors: [["s", 2]], roof: "pack-floor-slate-a", door: "iron" });
  m.ground(78, 61, SURFACE, "stairs-down"); put(80, 60, SURFACE, "candle-lit");
  sign(77, 66, SURFACE, "Mausoléu dos Brumosos. Os mortos não dormem em paz.");

  // ------------------------------------------------------ rocky hill & cave
  for (let y = 104; y <= 140; y++) for (let x = 2; x <= 34; x++) if (rocky(x, y)) {
    const edge = [[1, 0], [-1, 0], [0, 1], [0, -1]].some(([dx, dy]) => !rocky(x + dx, y + dy));
    if (edge && !reserved.has(key(x, y))) m.wall(x, y, SURFACE, "cave");
    else if (hash2(x, y, 77) > 0.9) m.item(x, y, SURFACE, hash2(x, y, 78) > 0.5 ? "rocks" : "small-rocks");
    reserve(x, y);
  }
  for (let y = 118; y <= 122; y++) for (let x = 24; x <= 33; x++) { m.clearItems(x, y, SURFACE); G(x, y, SURFACE, "gravel"); }
  m.ground(18, 122, SURFACE, "stairs-down"); m.clearItems(18, 122, SURFACE); m.clearItems(19, 122, SURFACE);
  for (let x = 19; x <= 26; x++) for (let y = 121; y <= 123; y++) m.clearItems(x, y, SURFACE);
  put(20, 120, SURFACE, "torch-lit");
  sign(24, 121, SURFACE, "Gruta das Aranhas. Quem entra, sai enrolado em teia.");
  // the hole on the hill top, with the rope below
  m.ground(14, 116, SURFACE, "pack-floor-dirt-hole", { baseGround: "gravel" }); m.clearItems(14, 116, SURFACE); m.clearItems(14, 117, SURFACE);

  // ---------------------------------------------------------- camps, ruins
  // goblin camp in the western forest
  for (let y = 40; y <= 48; y++) for (let x = 10; x <= 20; x++) { G(x, y, SURFACE, "dirt"); reserve(x, y); }
  put(15, 44, SURFACE, "campfire"); put(12, 41, SURFACE, "crate"); put(18, 41, SURFACE, "log-pile"); put(12, 47, SURFACE, "barrel"); put(18, 47, SURFACE, "bones");
  // bandit camp by the north road
  for (let y = 26; y <= 32; y++) for (let x = 48; x <= 56; x++) { G(x, y, SURFACE, "dirt"); reserve(x, y); }
  put(52, 29, SURFACE, "campfire"); put(49, 27, SURFACE, "crate"); put(55, 31, SURFACE, "sack");
  // the witch's hut in the swamp
  building(74, 124, 6, 5, { wall: "wood", floor: "wood", doors: [["n", 2]] });
  put(76, 126, SURFACE, "cauldron"); put(75, 125, SURFACE, "bookshelf");
  // the wizard's tower on the eastern meadow
  building(128, 62, 7, 7, { wall: "stone", floor: "stone", doors: [["w", 3]], roof: false });
  building(128, 62, 7, 7, { z: 6, wall: "stone", floor: "carpet", doors: [], roof: "pack-floor-slate-a" });
  m.ground(130, 64, SURFACE, "stairs-up"); m.ground(130, 64, 6, "stairs-down");
  put(132, 66, 6, "bookshelf"); put(133, 64, 6, "candle-lit"); put(131, 67, 6, "chest");
  // ruins in the north-east
  for (let y = 6; y <= 28; y++) for (let x = 116; x <= 140; x++) {
    reserve(x, y);
    if (tileNoise(x, y, 256, 4, 60) > 0.4) G(x, y, SURFACE, "stone");
    if ((x === 118 || x === 138) && y % 4 === 0) m.item(x, y, SURFACE, "pillar");
    else if ((y === 8 || y === 26) && x % 3 === 0 && hash2(x, y, 61) > 0.35) m.wall(x, y, SURFACE, "marble");
  }
  put(128, 17, SURFACE, "statue"); put(124, 13, SURFACE, "statue"); put(132, 21, SURFACE, "statue"); put(128, 12, SURFACE, "chest");
  sign(126, 30, SURFACE, "Ruínas de Alvorada. A corte caída ainda guarda o trono.");

  // ------------------------------------------------------- vegetation
  const forest = (x, y) => (x < 26 && y > 28 && y < 104) || (y < 52 && x > 52 && x < 80 && tileNoise(x, y, 256, 10, 30) > 0.5) || (x > 134 && y > 30 && y < 90);
  for (let y = 1; y < SIZE - 1; y++) for (let x = 1; x < SIZE - 1; x++) {
    if (reserved.has(key(x, y)) || m.hasItems(x, y, SURFACE)) continue;
    const g = groundAt(x, y), r = hash2(x, y, 90), n = tileNoise(x, y, 256, 6, 91);
    if (g === "grass") {
      if (forest(x, y) && r < 0.22 + n * 0.2) m.item(x, y, SURFACE, r < 0.1 ? "tree-pine" : hash2(x, y, 97) > 0.85 ? "tree-apple" : "tree-oak");
      else if (r < 0.025) m.item(x, y, SURFACE, hash2(x, y, 97) > 0.7 ? "tree-apple" : "tree-oak");
      else if (r < 0.05) m.item(x, y, SURFACE, hash2(x, y, 98) > 0.7 ? "bush-berry" : "bush");
      else if (r < 0.09) m.item(x, y, SURFACE, "grass-tuft");
      else if (r < 0.105) m.item(x, y, SURFACE, ["flowers", "flowers-pink", "flowers-blue"][Math.floor(hash2(x, y, 99) * 3)]);
      else if (r < 0.11) m.item(x, y, SURFACE, "small-rocks");
      else if (r < 0.113) m.item(x, y, SURFACE, hash2(x, y, 100) > 0.6 ? "mushroom-purple" : "mushroom");
    } else if (g === "snow") {
      if (r < 0.16 + n * 0.1) m.item(x, y, SURFACE, "tree-pine-snow");
      else if (r < 0.2) m.item(x, y, SURFACE, "rocks");
    } else if (g === "mud") {
      if (r < 0.05) m.item(x, y, SURFACE, "tree-dead");
      else if (r < 0.12) m.item(x, y, SURFACE, "grass-tuft");
      else if (r < 0.14) m.item(x, y, SURFACE, "mushroom");
    } else if (g === "sand" && r < 0.03) m.item(x, y, SURFACE, "small-rocks");
    else if (g === "dirt" && r < 0.03) m.item(x, y, SURFACE, "small-rocks");
  }

  // the edge of the world: a belt of old trees and boulders nobody passes
  for (let y = 0; y < SIZE; y++) for (let x = 0; x < SIZE; x++) {
    const d = Math.min(x, y, SIZE - 1 - x, SIZE - 1 - y);
    if (d > 1 && !(d === 2 && hash2(x, y, 95) > 0.5)) continue;
    const g = groundAt(x, y);
    if (g === "water" || g === "murky-water") continue;
    m.clearItems(x, y, SURFACE);
    m.item(x, y, SURFACE, g === "snow" ? "tree-pine-snow" : g === "gravel" ? "rocks" : hash2(x, y, 96) > 0.4 ? "tree-pine" : "tree-oak");
  }

  // ----------------------------------------------------------- below
  sewer(m, G);
  cave(m, G);
  crypt(m, G);
  cellar(m, G);

  // ---------------------------------------------------------- spawns
  populate(m, rng);
  m.quests.push({ id: "rei-dos-esgotos", name: "O Rei dos Esgotos", x: 45, y: 88, z: 8, actionId: 1001, description: "Derrube o Rato Rei nos esgotos de Vila Brumosa. Dois aventureiros precisam pisar nas placas ao mesmo tempo para romper o Escudo da Colmeia." });
  return m.document({ meta: { generator: "tools/build-map.mjs", seed: "dovoduder" } });
}

// A room of floor with walls on its rim, on a floor below the surface.
function room(m, G, x0, y0, x1, y1, z, floor, wall) {
  for (let y = y0; y <= y1; y++) for (let x = x0; x <= x1; x++) {
    const rim = x === x0 || x === x1 || y === y0 || y === y1;
    const t = m.peek(x, y, z);
    if (rim) { if (!t || !t.ground || (t.items && t.items.some((i) => i.wall))) { G(x, y, z, floor); m.wall(x, y, z, wall); } }
    else { G(x, y, z, floor); m.clearItems(x, y, z); }
  }
}

// Corridors carve through earlier walls.
function corridor(m, G, x0, y0, x1, y1, z, floor, wall) {
  const pts = [];
  for (let x = Math.min(x0, x1); x <= Math.max(x0, x1); x++) pts.push([x, y0]);
  for (let y = Math.min(y0, y1); y <= Math.max(y0, y1); y++) pts.push([x1, y]);
  for (const [x, y] of pts) { G(x, y, z, floor); m.clearItems(x, y, z); }
  for (const [x, y] of pts) for (const [dx, dy] of [[1, 0], [-1, 0], [0, 1], [0, -1], [1, 1], [1, -1], [-1, 1], [-1, -1]]) {
    if (!m.peek(x + dx, y + dy, z)?.ground) { G(x + dx, y + dy, z, floor); m.wall(x + dx, y + dy, z, wall); }
  }
}

function sewer(m, G) {
  const z = 8, F = "pack-floor-sewer-a", W = "sewer";
  // the drain lands in a junction under the plaza; a ladder climbs back
  room(m, G, 44, 72, 54, 80, z, F, W);
  m.item(49, 77, z, { id: "ladder", exitUp: { dx: 0, dy: 1 } });
  for (let x = 45; x <= 53; x++) G(x, 75, z, "water");
  G(48, 75, z, "pack-floor-sewer-b"); G(50, 75, z, "pack-floor-sewer-b");
  room(m, G, 30, 70, 40, 78, z, F, W);
  corridor(m, G, 40, 74, 44, 74, z, F, W);
  room(m, G, 56, 64, 66, 72, z, F, W);
  corridor(m, G, 54, 76, 61, 72, z, F, W);
  // the rat king's chamber: plates 4 tiles west and east of the throne spot
  room(m, G, 34, 82, 56, 96, z, "pack-floor-sewer-b", W);
  corridor(m, G, 49, 80, 49, 82, z, F, W);
  for (let y = 83; y <= 95; y++) for (const x of [35, 55]) G(x, y, z, "acid");
  for (const x of [41, 49]) m.item(x, 88, z, "pressure-plate");
  m.item(45, 84, z, "bones"); m.item(38, 93, z, "bones"); m.item(52, 92, z, "bones");
  for (const [x, y] of [[36, 83], [54, 83], [36, 95], [54, 95]]) m.item(x, y, z, "torch-lit");
  m.item(44, 84, z, { id: "chest", actionId: 1001 });
}

function cave(m, G) {
  const z = 8;
  const rng = createRng("gruta");
  // cellular cave under the rocky hill
  const W0 = 4, H0 = 100, W = 50, H = 42;
  let cells = [];
  for (let y = 0; y < H; y++) { cells.push([]); for (let x = 0; x < W; x++) cells[y].push(x === 0 || y === 0 || x === W - 1 || y === H - 1 ? 1 : rng.chance(0.5) ? 1 : 0); }
  for (let it = 0; it < 5; it++) {
    const next = cells.map((r) => r.slice());
    for (let y = 1; y < H - 1; y++) for (let x = 1; x < W - 1; x++) {
      let n = 0;
      for (let dy = -1; dy <= 1; dy++) for (let dx = -1; dx <= 1; dx++) n += cells[y + dy][x + dx];
      next[y][x] = n >= 5 ? 1 : 0;
    }
    cells = next;
  }
  const open = (x, y) => { const cx = x - W0, cy = y - H0; return cx > 0 && cy > 0 && cx < W - 1 && cy < H - 1 && cells[cy][cx] === 0; };
  // guaranteed chambers and tunnels
  const carve = (x0, y0, x1, y1) => { for (let y = y0; y <= y1; y++) for (let x = x0; x <= x1; x++) cells[y - H0][x - W0] = 0; };
  carve(16, 120, 24, 124);   // entrance hall under the stairs
  carve(12, 114, 17, 119);   // under the hole
  carve(30, 128, 44, 138);   // the giant spider's lair
  carve(20, 125, 32, 127); carve(14, 119, 17, 122); carve(25, 106, 27, 124); carve(8, 105, 30, 107);
  carve(42, 110, 50, 130);   // the lava grotto
  carve(28, 113, 44, 115);
  for (let y = H0; y < H0 + H; y++) for (let x = W0; x < W0 + W; x++) {
    if (open(x, y)) G(x, y, z, "cave");
    else if ([[1, 0], [-1, 0], [0, 1], [0, -1], [1, 1], [-1, -1], [1, -1], [-1, 1]].some(([dx, dy]) => open(x + dx, y + dy))) { G(x, y, z, "cave"); m.wall(x, y, z, "cave"); }
  }
  m.ground(18, 122, z, "stairs-up"); m.clearItems(19, 122, z);
  m.item(14, 116, z, { id: "pack-full-item-rope", exitUp: { dx: 0, dy: 1 } });
  for (let y = 131; y <= 137; y++) for (let x = 31; x <= 43; x++) if (hash2(x, y, 3) > 0.82) m.item(x, y, z, "web");
  m.item(36, 134, z, "bones"); m.item(40, 131, z, "chest");
  for (let y = 114; y <= 128; y++) for (let x = 42; x <= 50; x++) { const dx = (x - 46) / 3.6, dy = (y - 121) / 6; if (dx * dx + dy * dy + (tileNoise(x, y, 256, 3, 4) - 0.5) * 0.6 < 1 && m.peek(x, y, z)?.ground === "cave" && !m.hasItems(x, y, z)) G(x, y, z, "lava"); }
  for (const [x, y] of [[22, 121], [30, 130], [44, 112], [8, 106]]) m.item(x, y, z, "torch-lit");
  for (const [x, y] of [[26, 110], [12, 106], [38, 114]]) m.item(x, y, z, "mushroom");
  // deeper: the dragon's grotto on floor 9
  m.ground(48, 128, z, "pack-floor-cave-stairs-down"); m.clearItems(48, 128, z); m.clearItems(49, 128, z); G(49, 128, z, "cave");
  const z2 = 9;
  room(m, G, 36, 118, 60, 136, z2, "cave", "cave");
  for (let y = 119; y <= 135; y++) for (let x = 37; x <= 59; x++) if (tileNoise(x, y, 256, 5, 44) > 0.62) G(x, y, z2, "lava");
  for (let x = 47; x <= 52; x++) for (let y = 126; y <= 130; y++) G(x, y, z2, "cave");
  m.ground(48, 128, z2, "pack-floor-cave-stairs-up"); G(49, 128, z2, "cave");
  m.item(56, 122, z2, "chest"); m.item(40, 134, z2, "bones");
}

function crypt(m, G) {
  const z = 8, F = "pack-floor-crypt-a", W = "crypt";
  room(m, G, 74, 57, 84, 66, z, F, W);
  m.ground(78, 61, z, "stairs-up"); G(79, 61, z, F);
  room(m, G, 84, 54, 98, 64, z, F, W);
  corridor(m, G, 84, 60, 86, 60, z, F, W);
  room(m, G, 74, 66, 88, 78, z, F, W);
  corridor(m, G, 79, 66, 79, 68, z, F, W);
  for (let y = 68; y <= 76; y += 2) for (const x of [76, 86]) m.item(x, y, z, "tombstone");
  for (const [x, y] of [[80, 58], [90, 56], [81, 70], [96, 62]]) m.item(x, y, z, "candle-lit");
  m.item(91, 62, z, "bones"); m.item(77, 76, z, "bones");
  // the deep crypt with the way back up by teleport
  m.ground(96, 56, z, "stairs-down"); G(97, 56, z, F);
  const z2 = 9;
  room(m, G, 88, 50, 108, 64, z2, "pack-floor-crypt-b", W);
  m.ground(96, 56, z2, "stairs-up"); G(97, 56, z2, "pack-floor-crypt-b");
  for (const [x, y] of [[90, 52], [106, 52], [90, 62], [106, 62]]) m.item(x, y, z2, "candle-lit");
  m.item(104, 57, z2, "altar"); m.item(103, 60, z2, "chest");
  m.item(106, 57, z2, { id: "teleport", destination: { x: 45, y: 64, z: SURFACE } });
  m.item(98, 51, z2, "statue");
}

function cellar(m, G) {
  const z = 8;
  room(m, G, 97, 106, 104, 112, z, "pack-floor-wood-a", "stone");
  m.item(102, 108, z, { id: "ladder", exitUp: { dx: 0, dy: 1 } });
  for (const [x, y, it] of [[98, 107, "crate"], [99, 107, "crate"], [103, 107, "barrel"], [98, 111, "barrel"], [101, 111, "sack"], [103, 111, "bones"]]) m.item(x, y, z, it);
}

// Each region lists its kinds with spawn radius and respawn time.
const POPULATION = [
  { z: 8, area: [45, 73, 53, 79], kinds: [["rat", 3, 60]], count: 4 },
  { z: 8, area: [31, 71, 39, 77], kinds: [["rat", 3, 60]], count: 3 },
  { z: 8, area: [57, 65, 65, 71], kinds: [["rat", 4, 60], ["beetle", 3, 90]], count: 4 },
  { z: 8, area: [38, 84, 52, 94], kinds: [["rat", 3, 90]], count: 2 },
  { z: 8, area: [6, 104, 40, 126], kinds: [["bat", 5, 90], ["spider", 4, 90], ["snake", 3, 120], ["beetle", 3, 90]], count: 16 },
  { z: 8, area: [30, 128, 44, 138], kinds: [["spider", 3, 90]], count: 4 },
  { z: 8, area: [42, 110, 50, 130], kinds: [["fire_elemental", 3, 300]], count: 2 },
  { z: 9, area: [37, 119, 59, 135], kinds: [["minotaur", 4, 600], ["demon", 4, 900], ["fire_elemental", 3, 300]], count: 4 },
  { z: 8, area: [75, 58, 97, 77], kinds: [["skeleton", 4, 120], ["zombie", 4, 120], ["mummy", 3, 180], ["skeleton_warrior", 3, 180], ["skeleton_mage", 3, 240]], count: 14 },
  { z: 9, area: [89, 51, 107, 63], kinds: [["lich", 3, 900], ["necromancer", 3, 600], ["vampire", 3, 600], ["wraith", 4, 300]], count: 4 },
  { z: 8, area: [98, 107, 103, 111], kinds: [["rat", 2, 60]], count: 2 },
  { z: 7, area: [28, 58, 62, 90], kinds: [["villager_f", 6, 60], ["villager_m", 6, 60], ["merchant", 3, 120], ["minstrel", 5, 120], ["cat", 6, 60]], count: 8 },
  { z: 7, area: [98, 94, 130, 122], kinds: [["villager_m", 6, 60], ["villager_f", 6, 60], ["merchant", 3, 120], ["horse", 5, 120], ["knight", 4, 300]], count: 7 },
  { z: 7, area: [84, 94, 94, 102], kinds: [["scarecrow", 2, 120]], count: 2 },
  { z: 7, area: [2, 30, 24, 100], kinds: [["wolf", 6, 90], ["spider", 5, 60], ["treant", 4, 600], ["pixie", 6, 120], ["druid", 5, 240], ["hobbit", 6, 120], ["moth", 6, 60], ["snake", 4, 90]], count: 22 },
  { z: 7, area: [10, 40, 20, 48], kinds: [["goblin", 4, 90], ["goblin_grunt", 4, 90], ["goblin_mage", 3, 120], ["goblin_captain", 3, 300]], count: 8 },
  { z: 7, area: [48, 26, 56, 32], kinds: [["mercenary", 4, 180], ["rogue", 4, 180], ["berserker", 4, 240], ["archer", 4, 180], ["fighter", 4, 180]], count: 6 },
  { z: 7, area: [2, 2, 34, 24], kinds: [["wolf", 6, 90], ["yeti", 6, 600], ["troll", 5, 300], ["giant", 6, 600], ["dwarf", 5, 180]], count: 12 },
  { z: 7, area: [58, 108, 98, 140], kinds: [["slime", 5, 90], ["jelly", 5, 90], ["snake", 4, 90], ["flies", 5, 60], ["plant", 1, 120], ["moth", 5, 60], ["beetle", 4, 90], ["witch", 3, 300]], count: 20 },
  { z: 7, area: [104, 44, 134, 90], kinds: [["horse", 6, 120], ["unicorn", 6, 900], ["centaur", 6, 240], ["satyr", 5, 180], ["griffin", 6, 600], ["cat", 5, 60], ["bat", 6, 90]], count: 14 },
  { z: 6, area: [129, 63, 133, 67], kinds: [["wizard", 2, 300]], count: 1 },
  { z: 7, area: [116, 6, 140, 28], kinds: [["gargoyle", 4, 240], ["golem", 4, 600], ["living_armor", 4, 300], ["ghost", 6, 180], ["banshee", 5, 240], ["mimic", 1, 600], ["beholder", 5, 900], ["king", 3, 900], ["queen", 3, 900], ["paladin", 4, 300], ["cleric", 4, 240], ["angel", 5, 900], ["earth_elemental", 4, 300], ["air_elemental", 5, 300]], count: 18 },
  { z: 7, area: [80, 20, 116, 52], kinds: [["water_elemental", 4, 300], ["dragon", 8, 1800]], count: 3 },
  { z: 7, area: [60, 20, 80, 56], kinds: [["wolf", 6, 90], ["spider", 4, 60], ["bat", 6, 90]], count: 6 },
];

function walkable(m, x, y, z, catalogBlock) {
  const t = m.peek(x, y, z);
  if (!t || !t.ground) return false;
  if (["water", "lava", "acid", "murky-water"].includes(t.ground)) return false;
  if (/stair|hole|trapdoor|drain|pit/.test(t.ground)) return false;
  if (t.items && t.items.some((i) => typeof i === "object" ? i.wall || catalogBlock(i.id) : catalogBlock(i))) return false;
  return true;
}

const BLOCKING = new Set(["rocks", "chest", "crate", "barrel", "table", "bed", "bookshelf", "statue", "sign", "tombstone", "tree-oak", "tree-apple", "tree-pine", "tree-pine-snow", "tree-dead", "pillar", "fence-h", "fence-v", "well", "anvil", "altar", "fountain", "cauldron", "pot", "log-pile", "pack-door-wood-h", "pack-door-wood-v", "pack-door-iron-h", "pack-door-iron-v", "teleport", "city-temple", "city-portal", "pressure-plate", "ladder", "pack-full-item-rope", "campfire", "torch-lit"]);

function populate(m, rng) {
  const block = (id) => BLOCKING.has(id);
  for (const region of POPULATION) {
    const [x0, y0, x1, y1] = region.area;
    const cells = [];
    for (let y = y0; y <= y1; y++) for (let x = x0; x <= x1; x++) if (walkable(m, x, y, region.z, block)) cells.push([x, y]);
    if (!cells.length) throw new Error(`sem lugar para criaturas em ${region.area}`);
    for (let i = 0; i < region.count; i++) {
      const [kind, radius, respawn] = region.kinds[i % region.kinds.length];
      for (let tries = 0; tries < 40; tries++) {
        const [x, y] = cells[rng.int(0, cells.length - 1)];
        if (m.spawn(x, y, region.z, kind, radius, respawn, rng.int(0, 7))) break;
      }
    }
  }
  // the bosses stand on fixed spots: the rat king between its two plates
  m.spawn(45, 88, 8, "rat_king", 6, 1800, 4);
  m.spawn(37, 133, 8, "giant_spider", 5, 900, 4);
}
