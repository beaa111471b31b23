// Character portraits (16 × 16 busts, ten classes × five looks × two sexes)
// and the small interface sprites drawn from the atlas.
import { Canvas, mix, shade } from "../canvas.mjs";
import { RAMPS, tone, INK } from "../palette.mjs";

export const PORTRAIT_CLASSES = ["fighter", "archer", "cleric", "druid", "mercenary", "paladin", "rogue", "witch", "wizard", "berserker"];

const LOOK = {
  fighter: { bg: "iron", garb: "iron", hat: null },
  archer: { bg: "green", garb: "green", hat: "hood" },
  cleric: { bg: "gold", garb: "white", hat: "circlet" },
  druid: { bg: "leaf", garb: "brown", hat: "leaves" },
  mercenary: { bg: "brown", garb: "brown", hat: "bandana" },
  paladin: { bg: "blue", garb: "silver", hat: "helm" },
  rogue: { bg: "black", garb: "black", hat: "mask" },
  witch: { bg: "purple", garb: "black", hat: "pointed" },
  wizard: { bg: "blue", garb: "blue", hat: "pointed" },
  berserker: { bg: "red", garb: "brown", hat: "horns" },
};

const SKINS = [3, 4, 2, 1, 3];
const HAIRS = [["brown", 1], ["orange", 2], ["black", 1], ["gold", 3], ["white", 2]];

export function portrait(cls, variant, sex) {
  const L = LOOK[cls];
  const c = new Canvas(16, 16);
  const bg = RAMPS[L.bg];
  c.paint((x, y) => mix(bg[1], bg[0], y / 15));
  const skin = (i) => tone("skin", Math.max(0, Math.min(4, SKINS[variant - 1] + i - 3)));
  const [hr, hi] = HAIRS[(variant - 1 + PORTRAIT_CLASSES.indexOf(cls)) % 5];
  const hair = tone(hr, hi), hairD = tone(hr, Math.max(0, hi - 1));
  // shoulders
  c.rect(2, 13, 12, 3, tone(L.garb, 2)); c.rect(3, 12, 10, 1, tone(L.garb, 3)); c.rect(6, 12, 4, 2, skin(2));
  // hair behind (long for f)
  if (sex === "f") c.rect(4, 4, 8, 10, hairD);
  // face
  c.rect(5, 4, 6, 8, skin(3)); c.rect(4, 5, 8, 6, skin(3)); c.vline(11, 5, 10, skin(2)); c.hline(5, 10, 11, skin(2));
  c.put(6, 7, INK); c.put(9, 7, INK); c.put(6, 6, hairD); c.put(9, 6, hairD);
  c.put(7, 9, skin(2)); c.hline(7, 8, 10, sex === "f" ? tone("red", 3) : skin(1));
  // hair on top
  c.rect(4, 3, 8, 2, hair); c.put(4, 5, hair); c.put(11, 5, hair);
  if (sex === "f") { c.vline(4, 5, 12, hair); c.vline(11, 5, 12, hair); }
  else if (variant % 2 === 0) { c.rect(5, 10, 6, 2, hairD); c.hline(6, 9, 9, hairD); c.hline(7, 8, 10, skin(1)); }
  switch (L.hat) {
    case "hood": c.rect(3, 2, 10, 3, tone(L.garb, 2)); c.vline(3, 4, 12, tone(L.garb, 2)); c.vline(12, 4, 12, tone(L.garb, 2)); break;
    case "circlet": c.hline(4, 11, 4, tone("gold", 4)); c.put(7, 4, tone("ice", 4)); break;
    case "leaves": for (let x = 4; x < 12; x += 2) c.put(x, 2, tone("leaf", 4)); c.hline(4, 11, 3, tone("leaf", 3)); break;
    case "bandana": c.rect(4, 3, 8, 2, tone("red", 3)); c.put(12, 5, tone("red", 2)); break;
    case "helm": c.rect(4, 1, 8, 4, tone("silver", 3)); c.hline(4, 11, 1, tone("silver", 4)); c.vline(7, 1, 4, tone("silver", 2)); c.rect(3, 4, 1, 5, tone("silver", 2)); c.rect(12, 4, 1, 5, tone("silver", 2)); break;
    case "mask": c.rect(4, 2, 8, 3, tone("black", 2)); c.rect(4, 9, 8, 3, tone("black", 2)); break;
    case "pointed": c.rect(2, 4, 12, 1, tone(L.garb, 2)); for (let i = 0; i < 4; i++) c.hline(5 + i, 10 - i, 3 - i + 1 - 1, tone(L.garb, 3)); c.put(10, 0, tone(L.garb, 3)); break;
    case "horns": c.rect(2, 2, 2, 3, tone("bone", 4)); c.rect(12, 2, 2, 3, tone("bone", 4)); c.put(2, 1, tone("bone", 3)); c.put(13, 1, tone("bone", 3)); c.rect(4, 3, 8, 2, tone("iron", 3)); break;
  }
  // frame
  for (let i = 0; i < 16; i++) { c.put(i, 0, shade(bg[0], 0.6)); c.put(i, 15, shade(bg[0], 0.6)); c.put(0, i, shade(bg[0], 0.6)); c.put(15, i, shade(bg[0], 0.6)); }
  return c;
}

function optionButton(pressed) {
  const c = new Canvas(16, 16);
  const face = pressed ? RAMPS.blood : RAMPS.stone;
  c.rect(0, 0, 16, 16, "#0d0203");
  c.rect(1, 1, 14, 14, pressed ? face[3] : face[3]);
  c.hline(1, 14, 1, pressed ? face[4] : face[5]);
  c.hline(1, 14, 14, face[1]); c.vline(14, 1, 14, face[1]); c.vline(1, 1, 14, pressed ? face[4] : face[4]);
  for (const [x, y] of [[0, 0], [15, 0], [0, 15], [15, 15]]) c.put(x, y, [0, 0, 0, 0]);
  return c;
}

/** Interface sprites by art name. */
export function interfaceArt() {
  const out = {};
  out.td_interface_option_blank = optionButton(false);
  out.td_interface_option_blank_press = optionButton(true);
  const magic = optionButton(false);
  for (const [x, y] of [[8, 3], [8, 12], [3, 8], [12, 8]]) magic.put(x, y, tone("purple", 5));
  magic.line(5, 5, 10, 10, tone("purple", 4)); magic.line(5, 10, 10, 5, tone("purple", 4)); magic.rect(7, 7, 2, 2, "#ffffff");
  out.td_interface_option_magic = magic;
  const heart = (fill) => {
    const c = new Canvas(16, 16);
    const rows = ["..##...##..", ".####.####.", "###########", "###########", ".#########.", "..#######..", "...#####...", "....###....", ".....#....."];
    rows.forEach((r, y) => [...r].forEach((ch, x) => { if (ch === "#") c.put(x + 2, y + 4, x < 11 * fill ? tone("red", y < 2 ? 4 : 3) : tone("black", 2)); }));
    return c.outline(INK);
  };
  out.td_interface_heart_full = heart(1); out.td_interface_heart_half = heart(0.5); out.td_interface_heart_empty = heart(0);
  const orb = (ramp) => { const c = new Canvas(16, 16); c.ellipse(8, 8, 5.5, 5.5, tone(ramp, 2)); c.ellipse(7, 7, 3, 3, tone(ramp, 3)); c.put(6, 6, "#ffffff"); return c.outline(INK); };
  out.td_interface_mana_orb = orb("blue"); out.td_interface_life_orb = orb("red");
  const arrow = new Canvas(16, 16); for (let i = 0; i < 6; i++) arrow.vline(5 + i, 3 + i, 12 - i, tone("bone", 4)); out.td_interface_arrow = arrow.outline(INK);
  const slot = new Canvas(16, 16); slot.rect(0, 0, 16, 16, "#0d0203"); slot.rect(1, 1, 14, 14, "#040102"); slot.hline(1, 14, 14, "#1b0b0c"); slot.vline(14, 1, 14, "#1b0b0c"); out.td_interface_slot = slot;
  const cursor = new Canvas(16, 16); for (let y = 0; y < 11; y++) cursor.hline(1, 1 + Math.floor(y * 0.7), y + 1, y > 8 ? INK : tone("bone", 4)); out.td_interface_cursor = cursor.outline(INK);
  const target = new Canvas(16, 16); for (const [x, y, dx, dy] of [[0, 0, 1, 1], [15, 0, -1, 1], [0, 15, 1, -1], [15, 15, -1, -1]]) { target.hline(x, x + dx * 3, y, tone("red", 4)); target.vline(x, y, y + dy * 3, tone("red", 4)); } out.td_interface_target = target;
  return out;
}
