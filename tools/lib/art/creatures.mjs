// Creature outfits: four facings (n, e, s, w) × three walk phases, built from
// a few body plans (humanoid, beast, crawler, flyer, blob, serpent, spirit)
// and a table of kinds. The west view is the east view mirrored. Phase 0 is
// the standing pose; phases 1 and 2 are the two legs of a step.
import { Canvas, mix, shade, withAlpha } from "../canvas.mjs";
import { RAMPS, tone, INK } from "../palette.mjs";
import { hash2, hashString } from "../rng.mjs";

export const FACINGS = ["n", "e", "s", "w"];
export const PHASES = 3;

const T = (ramp, i) => tone(ramp, i);
const hex = (h) => [h, h, h];

// ------------------------------------------------------------- humanoid

function humanoid(p, dir, phase) {
  const k = p.k || 1;
  const W = 16 * (p.canvas || 1), H = W;
  const c = new Canvas(W, H);
  const cx = W / 2;
  const hs = p.height || 13;
  const total = Math.round(hs * k);
  const top = H - total - (p.float ? 2 * k : 0);
  const headH = Math.round((p.headH || (hs <= 10 ? 4 : 5)) * k);
  const headW = Math.round((p.headW || 6) * k);
  const torsoH = Math.round((p.torsoH || (hs <= 10 ? 3 : 4)) * k);
  const torsoW = Math.round((p.torsoW || 6) * k);
  const legTop = top + headH + torsoH;
  const legH = H - legTop - (p.float ? 2 * k : 0);
  const skin = p.skin || "skin", sk = (i) => T(skin, p.skinTone != null ? p.skinTone + i - 3 : i);
  const topR = p.top || "red", botR = p.bottom || "brown";
  const bob = phase === 0 ? 0 : 0;
  const side = dir === "e";
  const back = dir === "n";
  const hx0 = Math.round(cx - headW / 2) + (side ? Math.round(0.5 * k) : 0);
  const tx0 = Math.round(cx - torsoW / 2);

  // cape behind the body
  if (p.cape && !side) {
    const cr = p.cape;
    c.rect(tx0 - k, top + headH, torsoW + 2 * k, torsoH + Math.round(legH * (back ? 0.9 : 0.5)), T(cr, back ? 2 : 1));
  }
  if (p.wings) drawWings(c, p, dir, phase, cx, top + headH);

  // legs
  const legW = Math.max(1, Math.round(2 * k));
  const stride = Math.max(1, Math.round(k));
  if (p.robe) {
    const rw = torsoW + 2 * k;
    for (let y = 0; y < legH; y++) {
      const grow = Math.floor((y / legH) * 2 * k);
      c.hline(Math.round(cx - rw / 2) - grow + (phase === 1 ? stride : phase === 2 ? -stride : 0) * (y === legH - 1 ? 1 : 0), Math.round(cx + rw / 2) - 1 + grow, legTop + y, T(p.robe, y === legH - 1 ? 1 : side ? 2 : 3));
    }
  } else if (side) {
    const spread = phase === 0 ? 0 : Math.round(1.5 * k);
    const f = phase === 1 ? 1 : -1;
    c.rect(Math.round(cx - legW / 2) - spread * f, legTop, legW, legH, T(botR, 1));
    c.rect(Math.round(cx - legW / 2) + spread * f, legTop, legW, legH, T(botR, 2));
    if (p.boots) { c.rect(Math.round(cx - legW / 2) - spread * f, H - k, legW + k, k, T(p.boots, 1)); c.rect(Math.round(cx - legW / 2) + spread * f, H - k, legW + k, k, T(p.boots, 1)); }
  } else {
    const lx = Math.round(cx - legW - (k > 1 ? k : 0)), rx = Math.round(cx + (k > 1 ? k : 0));
    const liftL = phase === 1 ? k : 0, liftR = phase === 2 ? k : 0;
    c.rect(lx, legTop, legW, legH - liftL, T(botR, 2));
    c.rect(rx, legTop, legW, legH - liftR, T(botR, 1));
    if (p.boots) { c.rect(lx, legTop + legH - liftL - k, legW, k, T(p.boots, 1)); c.rect(rx, legTop + legH - liftR - k, legW, k, T(p.boots, 1)); }
  }

  // torso
  const tw = side ? Math.max(3 * k, torsoW - 2 * k) : torsoW;
  const tx = Math.round(cx - tw / 2);
  c.rect(tx, top + headH, tw, torsoH, T(topR, side ? 2 : 3));
  c.hline(tx, tx + tw - 1, top + headH + torsoH - 1, T(topR, 1));
  if (!side && !back && p.belt !== false) c.hline(tx, tx + tw - 1, top + headH + torsoH - Math.max(1, Math.round(k)), T(p.beltRamp || "brown", 1));
  if (!side && p.trim) c.vline(Math.round(cx - 0.5), top + headH, top + headH + torsoH - 2, T(p.trim, 3));
  if (p.bones && !side) for (let y = top + headH + 1; y < top + headH + torsoH - 1; y += 2) c.hline(tx + 1, tx + tw - 2, y, T("bone", 1));

  // arms
  const armSwing = phase === 1 ? 1 : phase === 2 ? -1 : 0;
  if (side) {
    const ax = Math.round(cx - k / 2) + armSwing * k;
    c.rect(ax, top + headH, Math.max(1, k), torsoH, T(topR, 1));
    c.rect(ax, top + headH + torsoH, Math.max(1, k), k, sk(3));
  } else {
    const la = tx - Math.max(1, k), ra = tx + tw;
    c.rect(la, top + headH + (armSwing > 0 ? k : 0), Math.max(1, k), torsoH, T(topR, 2));
    c.rect(ra, top + headH + (armSwing < 0 ? k : 0), Math.max(1, k), torsoH, T(topR, 2));
    c.rect(la, top + headH + torsoH + (armSwing > 0 ? k : 0), Math.max(1, k), k, sk(3));
    c.rect(ra, top + headH + torsoH + (armSwing < 0 ? k : 0), Math.max(1, k), k, sk(3));
  }

  // head
  const hw = side ? headW - k : headW;
  c.rect(hx0, top, hw, headH, sk(3));
  c.vline(hx0 + hw - 1, top + 1, top + headH - 1, sk(2));
  if (p.undead) c.rect(hx0, top + headH - k, hw, k, sk(2));
  const hair = p.hair;
  if (hair && !p.hat) {
    if (back) c.rect(hx0, top, hw, headH - k, hair);
    else if (side) { c.rect(hx0, top, hw, k, hair); c.rect(hx0, top, Math.round(2 * k), headH - k, hair); }
    else { c.rect(hx0, top, hw, k, hair); c.put(hx0, top + k, hair); c.put(hx0 + hw - 1, top + k, hair); }
    if (p.longHair && !side) { c.rect(hx0 - (back ? 0 : 0), top + k, k, headH + k, hair); c.rect(hx0 + hw - k, top + k, k, headH + k, hair); if (back) c.rect(hx0, top, hw, headH + k, hair); }
    if (p.longHair && side) c.rect(hx0, top, Math.round(2 * k), headH + k, hair);
  }
  // seen from behind the head is hair, a hood or the helmet, never a face
  if (back && !p.undead) {
    const cover = p.hat === "helmet" ? T(p.hatRamp || "iron", 3) : p.hat === "hood" ? T(p.hatRamp || p.top, 2) : p.hair || sk(1);
    c.rect(hx0, top, hw, headH - (p.hair || p.hat ? 0 : k), cover);
    if (p.hat === "helmet") c.hline(hx0, hx0 + hw - 1, top + headH - k, T(p.hatRamp || "iron", 2));
  }
  // face
  const eye = p.eyes || INK;
  const ey = top + Math.round(headH * 0.5);
  if (dir === "s") {
    c.rect(hx0 + k, ey, k, k, eye); c.rect(hx0 + hw - 2 * k, ey, k, k, eye);
    if (p.beard) { c.rect(hx0, ey + k, hw, headH - (ey - top) - k + Math.round(k * 1.5), p.beard); c.rect(hx0 + k, ey + k, hw - 2 * k, k, sk(2)); }
    if (p.undead) c.rect(hx0 + 2 * k, ey + 2 * k, hw - 4 * k || k, k, INK);
  } else if (side) {
    c.rect(hx0 + hw - 2 * k, ey, k, k, eye);
    c.rect(hx0 + hw, ey + Math.round(k * 0.5), Math.max(1, Math.round(k * 0.5)), k, sk(3));
    if (p.beard) c.rect(hx0 + Math.round(hw / 2), ey + k, hw - Math.round(hw / 2), headH - (ey - top), p.beard);
  }
  if (p.ears && dir !== "n") { c.put(hx0 - 1, top + k, sk(3)); if (!side) c.put(hx0 + hw, top + k, sk(3)); c.put(hx0 - 1, top, sk(2)); if (!side) c.put(hx0 + hw, top, sk(2)); }

  drawHat(c, p, dir, hx0, top, hw, headH, k);
  drawGear(c, p, dir, phase, tx, tw, top + headH, torsoH, k);
  if (p.halo) c.hline(hx0 + k, hx0 + hw - 1 - k, top - 2 * k, T("gold", 4));
  return c;
}

function drawHat(c, p, dir, x, top, w, hh, k) {
  const side = dir === "e";
  switch (p.hat) {
    case "hood": c.rect(x - k, top - k, w + 2 * k, hh, T(p.hatRamp || p.top, 2)); if (dir === "s") c.rect(x + k, top + k, w - 2 * k, hh - 2 * k, T(p.skin || "skin", 1)); if (dir === "s") { c.put(x + k, top + Math.round(hh / 2), p.eyes || INK); c.put(x + w - 2 * k, top + Math.round(hh / 2), p.eyes || INK); } if (side) { c.rect(x + w - 2 * k, top + k, 2 * k, hh - 2 * k, T(p.skin || "skin", 1)); c.put(x + w - k, top + Math.round(hh / 2), p.eyes || INK); } break;
    case "wizard": c.rect(x - k, top, w + 2 * k, k, T(p.hatRamp, 2)); for (let i = 1; i <= 4 * k; i++) { const hw2 = Math.max(0, Math.round((w / 2) * (1 - i / (4.5 * k)))); c.hline(x + Math.round(w / 2) - hw2 + (side ? -Math.round(i / 3) : 0), x + Math.round(w / 2) + hw2 - 1 + (side ? -Math.round(i / 3) : 0), top - i, T(p.hatRamp, 3)); } break;
    case "helmet": c.rect(x - (side ? 0 : 0), top - k, w, Math.round(hh * 0.6) + k, T(p.hatRamp || "iron", 3)); c.hline(x, x + w - 1, top - k, T(p.hatRamp || "iron", 4)); if (dir === "s") { c.rect(x + k, top + Math.round(hh * 0.45), w - 2 * k, k, INK); c.vline(x + Math.floor(w / 2), top, top + hh - k, T(p.hatRamp || "iron", 2)); } if (p.plume) c.rect(x + Math.floor(w / 2) - (side ? k : 0), top - 3 * k, k * (side ? 3 : 1), 2 * k, T(p.plume, 3)); break;
    case "crown": c.rect(x, top - k, w, k, T("gold", 3)); for (let i = 0; i < w; i += 2 * k) c.rect(x + i, top - 2 * k, k, k, T("gold", 4)); if (dir === "s") c.put(x + Math.floor(w / 2), top - k, T("red", 4)); break;
    case "horns": if (dir !== "e") { c.rect(x - k, top - k, k, 2 * k, T("bone", 3)); c.rect(x + w, top - k, k, 2 * k, T("bone", 3)); c.put(x - k, top - 2 * k, T("bone", 4)); c.put(x + w, top - 2 * k, T("bone", 4)); } else { c.rect(x + w - 2 * k, top - 2 * k, k, 2 * k, T("bone", 3)); } break;
    case "cap": c.rect(x, top - k, w, 2 * k, T(p.hatRamp, 2)); if (dir === "s" || side) c.rect(side ? x + w - k : x, top + k, side ? 2 * k : w, k, T(p.hatRamp, 1)); if (p.feather) c.rect(x + w - k, top - 3 * k, k, 2 * k, T(p.feather, 4)); break;
    case "bandana": c.rect(x, top, w, k * 2, T(p.hatRamp, 3)); if (dir === "n") c.rect(x + w - k, top + 2 * k, k, 2 * k, T(p.hatRamp, 2)); break;
    case "brim": c.rect(x - k, top, w + 2 * k, k, T(p.hatRamp, 1)); c.rect(x, top - 2 * k, w, 2 * k, T(p.hatRamp, 2)); break;
  }
}

function drawGear(c, p, dir, phase, tx, tw, ty, th, k) {
  const side = dir === "e", back = dir === "n";
  const hand = side ? [Math.round(c.w / 2) + k, ty + th] : [tx - 2 * k, ty + th - k];
  const lift = phase === 1 ? -k : 0;
  const [hx, hy] = [hand[0], hand[1] + lift];
  const w = p.weapon;
  if (w && !back) {
    if (w === "sword" || w === "dagger") { const L = (w === "sword" ? 6 : 3) * k; c.rect(hx, hy - L, Math.max(1, k), L, T("silver", 4)); c.rect(hx - k, hy, 3 * k, k, T("gold", 3)); }
    else if (w === "staff") { c.rect(hx, hy - 8 * k, Math.max(1, k), 11 * k, T("wood", 3)); c.rect(hx - k, hy - 9 * k, 2 * k + 1, 2 * k, T(p.orb || "purple", 4)); }
    else if (w === "axe") { c.rect(hx, hy - 6 * k, Math.max(1, k), 8 * k, T("wood", 3)); c.rect(hx - 2 * k, hy - 6 * k, 2 * k, 3 * k, T("silver", 3)); }
    else if (w === "bow") { for (let i = 0; i < 8 * k; i++) c.put(hx - Math.round(Math.sin((i / (8 * k)) * Math.PI) * 2 * k), hy - 5 * k + i, T("wood", 3)); }
    else if (w === "spear") { c.rect(hx, hy - 9 * k, Math.max(1, k), 12 * k, T("wood", 3)); c.rect(hx, hy - 10 * k, Math.max(1, k), 2 * k, T("silver", 4)); }
    else if (w === "club") { c.rect(hx, hy - 5 * k, 2 * k, 6 * k, T("wood", 3)); c.rect(hx - k, hy - 7 * k, 3 * k, 3 * k, T("wood", 4)); }
    else if (w === "lute") { c.ellipse(hx + 2 * k, hy - k, 2 * k, 1.6 * k, T("wood", 4)); c.rect(hx + 2 * k, hy - 5 * k, k, 4 * k, T("wood", 2)); }
    else if (w === "scythe") { c.rect(hx, hy - 8 * k, Math.max(1, k), 11 * k, T("wood", 2)); c.rect(hx - 4 * k, hy - 8 * k, 4 * k, k, T("silver", 4)); }
  }
  if (p.shield && !back) {
    const sx = side ? Math.round(c.w / 2) - 3 * k : tx + tw + k - k;
    c.rect(sx, ty, 3 * k, 4 * k, T(p.shield, 3)); c.rect(sx, ty, 3 * k, k, T(p.shield, 4)); c.put(sx + k, ty + 2 * k, T("gold", 4));
  }
  if (p.pack && back) c.rect(tx + k, ty, tw - 2 * k, th - k, T("brown", 3));
}

function drawWings(c, p, dir, phase, cx, y) {
  const r = p.wings, k = p.k || 1;
  const up = phase === 1 ? -2 * k : phase === 2 ? k : 0;
  if (dir === "e") { for (let i = 0; i < 5 * k; i++) c.vline(Math.round(cx - 2 * k - i), y - 2 * k + up + Math.floor(i / 2), y + 3 * k, T(r, i % 2 ? 3 : 4)); return; }
  for (let i = 0; i < 6 * k; i++) {
    const yy = y - 3 * k + up + Math.floor(i / 2);
    c.vline(Math.round(cx - 3 * k - i), yy, y + 3 * k - Math.floor(i / 3), T(r, i % 2 ? 3 : 4));
    c.vline(Math.round(cx + 3 * k + i - 1), yy, y + 3 * k - Math.floor(i / 3), T(r, i % 2 ? 3 : 4));
  }
}

// ---------------------------------------------------------------- beasts

function beast(p, dir, phase) {
  const k = p.k || 1;
  const W = 16 * (p.canvas || 1);
  const c = new Canvas(W, W);
  const r = p.ramp;
  const L = p.len * k, Hh = p.tall * k, legH = p.legs * k;
  const ground = W - 1;
  const bodyY = ground - legH - Hh / 2;
  const cx = W / 2;
  const col = (i) => T(r, i);
  if (dir === "e") {
    // legs: front pair and back pair, alternate with phase
    const off = phase === 0 ? 0 : phase === 1 ? k : -k;
    for (const [lx, o] of [[cx - L / 2 + 1.5 * k, off], [cx - L / 2 + 3 * k, -off], [cx + L / 2 - 3 * k, -off], [cx + L / 2 - 1.5 * k, off]]) {
      c.rect(Math.round(lx + o), Math.round(ground - legH), Math.max(1, k), legH + 1, col(1));
    }
    if (p.tail) drawTail(c, p, Math.round(cx - L / 2), Math.round(bodyY - Hh * 0.2), -1, phase, k);
    c.ellipse(cx, bodyY, L / 2, Hh / 2, col(3));
    c.ellipse(cx - k, bodyY + Hh * 0.2, L / 2 - k, Hh / 3, col(2));
    for (let x = Math.round(cx - L / 2 + 2 * k); x < cx + L / 2 - 2 * k; x++) c.put(x, Math.round(bodyY - Hh / 2 + 0.5), col(4));
    if (p.mane) c.rect(Math.round(cx + L / 2 - 4 * k), Math.round(bodyY - Hh / 2 - k), 4 * k, 2 * k, T(p.mane, 2));
    const hx = cx + L / 2 + (p.neck || 0) * k, hy = bodyY - Hh * 0.35 - (p.neck || 0) * k;
    if (p.neck) c.line(Math.round(cx + L / 2 - k), Math.round(bodyY - k), Math.round(hx), Math.round(hy), col(3));
    c.ellipse(hx, hy, p.head * k, p.head * 0.8 * k, col(3));
    c.rect(Math.round(hx + p.head * k * 0.4), Math.round(hy), Math.round(p.snout * k), Math.max(1, Math.round(p.head * 0.7 * k)), col(p.snoutTone ?? 3));
    c.put(Math.round(hx + p.head * k * 0.4 + p.snout * k), Math.round(hy), p.nose || T("pink", 3));
    c.put(Math.round(hx), Math.round(hy - k * 0.6), p.eyes || INK);
    if (p.ears) c.rect(Math.round(hx - k), Math.round(hy - p.head * k - k * (p.ears - 1)), k, p.ears * k, col(p.earTone ?? 2));
    if (p.horn) c.line(Math.round(hx + k), Math.round(hy - p.head * k), Math.round(hx + 3 * k), Math.round(hy - p.head * k - 3 * k), T(p.horn, 4));
    if (p.crown) { c.rect(Math.round(hx - 2 * k), Math.round(hy - p.head * k - 2 * k), 4 * k, 2 * k, T("gold", 3)); c.put(Math.round(hx - 2 * k), Math.round(hy - p.head * k - 3 * k), T("gold", 4)); c.put(Math.round(hx + k), Math.round(hy - p.head * k - 3 * k), T("gold", 4)); }
    if (p.wings) { for (let i = 0; i < 5 * k; i++) c.vline(Math.round(cx - i + k), Math.round(bodyY - Hh / 2 - 3 * k + (phase === 1 ? -k : 0) + i / 2), Math.round(bodyY), T(p.wings, i % 2 ? 3 : 4)); }
    if (p.rider) riderTorso(c, p, Math.round(cx - k), Math.round(bodyY - Hh / 2), k, "e");
  } else {
    // facing the viewer (s) or away (n): the body foreshortened behind the head
    const front = dir === "s";
    const bw = Math.max(p.wide || 0, Hh * 1.5, 4 * k), bh = Hh * 0.75 + L * 0.12;
    const by = ground - legH - bh * 0.55;
    const off = phase === 1 ? k : phase === 2 ? -k : 0;
    const legX = [cx - bw / 2 + k * 0.5, cx + bw / 2 - 1.5 * k];
    legX.forEach((lx, i) => c.rect(Math.round(lx), Math.round(ground - legH - (i ? -off : off) * 0.5 - k), Math.max(1, k), Math.round(legH + k + Math.min(0, i ? off : -off)), col(1)));
    if (p.wings) for (const s of [-1, 1]) for (let i = 0; i < 4 * k; i++) c.vline(Math.round(cx + s * (bw / 2 + i)), Math.round(by - bh / 2 - 2 * k + (phase === 1 ? -k : 0) + i / 2), Math.round(by + k), T(p.wings, i % 2 ? 3 : 4));
    if (!front && p.tail) drawTail(c, p, Math.round(cx), Math.round(by + bh * 0.3), 0, phase, k);
    c.ellipse(cx, by, bw / 2, bh / 2, col(front ? 2 : 3));
    c.ellipse(cx - k * 0.5, by - bh * 0.2, bw / 2 - k, bh / 3, col(front ? 3 : 4));
    if (p.mane && !front) c.rect(Math.round(cx - k), Math.round(by - bh / 2 - k), 2 * k, Math.round(bh * 0.6), T(p.mane, 2));
    if (!front && p.tail === "thin") drawTail(c, p, Math.round(cx), Math.round(by + bh * 0.3), 0, phase, k);
    const hr = p.head * k;
    if (front) {
      const hy = by + bh * 0.15 - (p.neck || 0) * k * 0.6;
      if (p.neck) c.rect(Math.round(cx - k), Math.round(hy), 2 * k, Math.round(p.neck * k), col(3));
      if (p.ears) for (const s of [-1, 1]) c.rect(Math.round(cx + s * hr * 0.7 - (s < 0 ? k : 0)), Math.round(hy - hr - k * (p.ears - 1)), k, Math.round(p.ears * k), col(p.earTone ?? 2));
      c.ellipse(cx, hy, hr * 1.05, hr * 0.95, col(3));
      c.ellipse(cx - k * 0.4, hy - hr * 0.3, hr * 0.6, hr * 0.4, col(4));
      c.ellipse(cx, hy + hr * 0.55, Math.max(1, p.snout * 0.4 * k), Math.max(1, hr * 0.45), col(p.snoutTone ?? 4));
      c.put(Math.round(cx - 0.5), Math.round(hy + hr * 0.75), p.nose || T("pink", 3));
      c.put(Math.round(cx - hr * 0.5), Math.round(hy - k * 0.3), p.eyes || INK); c.put(Math.round(cx + hr * 0.5 - 1), Math.round(hy - k * 0.3), p.eyes || INK);
      if (p.horn) c.line(Math.round(cx), Math.round(hy - hr), Math.round(cx), Math.round(hy - hr - 3 * k), T(p.horn, 4));
      if (p.crown) { c.rect(Math.round(cx - 2 * k), Math.round(hy - hr - 2 * k), 4 * k, 2 * k, T("gold", 3)); for (let i = 0; i < 4 * k; i += 2 * k) c.rect(Math.round(cx - 2 * k + i), Math.round(hy - hr - 3 * k), k, k, T("gold", 4)); c.put(Math.round(cx), Math.round(hy - hr - k), T("red", 4)); }
      if (p.rider) riderTorso(c, p, Math.round(cx), Math.round(by - bh / 2), k, "s");
    } else {
      // the head seen from behind, above the body
      const hy = by - bh / 2 - hr * 0.4 - (p.neck || 0) * k * 0.5;
      if (p.ears) for (const s of [-1, 1]) c.rect(Math.round(cx + s * hr * 0.7 - (s < 0 ? k : 0)), Math.round(hy - hr - k * (p.ears - 1)), k, Math.round(p.ears * k), col(p.earTone ?? 2));
      c.ellipse(cx, hy, hr * 0.95, hr * 0.8, col(2));
      if (p.horn) c.line(Math.round(cx), Math.round(hy - hr), Math.round(cx), Math.round(hy - hr - 2 * k), T(p.horn, 4));
      if (p.crown) c.rect(Math.round(cx - 2 * k), Math.round(hy - hr - k), 4 * k, 2 * k, T("gold", 3));
      if (p.rider) riderTorso(c, p, Math.round(cx), Math.round(by - bh / 2), k, "n");
    }
  }
  return c;
}

function riderTorso(c, p, x, y, k, dir) {
  const r = p.rider;
  c.rect(x - 2 * k, y - 5 * k, 4 * k, 5 * k, T(r.top, 3));
  c.rect(x - 2 * k, y - 9 * k, 4 * k, 4 * k, T("skin", 3));
  c.rect(x - 2 * k, y - 9 * k, 4 * k, k, T(r.hair, 2));
  if (dir === "s") { c.put(x - k, y - 7 * k, INK); c.put(x + k - 1, y - 7 * k, INK); }
  if (dir === "e") c.put(x + k, y - 7 * k, INK);
  if (r.weapon === "bow") for (let i = 0; i < 7; i++) c.put(x + 3 * k + (i === 0 || i === 6 ? 0 : 1), y - 8 * k + i, T("wood", 3));
}

function drawTail(c, p, x, y, dirX, phase, k) {
  const t = p.tail, col = T(p.tailRamp || p.ramp, p.tailTone ?? 2);
  if (t === "thin") { for (let i = 0; i < 5 * k; i++) c.put(x + dirX * i, y + Math.round(Math.sin(i * 0.6 + phase) * k), col); }
  else if (t === "bushy") { for (let i = 0; i < 4 * k; i++) c.rect(x + dirX * i - (dirX < 0 ? k : 0), y - Math.round(i / 2), 2 * k, 2 * k, col); }
  else if (t === "horse") { c.rect(x + dirX * k - (dirX ? 0 : k), y, 2 * k, 5 * k, col); }
  else if (t === "tuft") { for (let i = 0; i < 4 * k; i++) c.put(x + dirX * i, y + i, col); c.rect(x + dirX * 4 * k, y + 4 * k, 2 * k, 2 * k, T(p.tailTip || p.ramp, 1)); }
}

// --------------------------------------------------------------- crawlers

function crawler(p, dir, phase) {
  const k = p.k || 1;
  const W = 16 * (p.canvas || 1);
  const c = new Canvas(W, W);
  const r = p.ramp;
  const cx = W / 2, cy = W - 6 * k;
  const legs = p.legs ?? 4;
  const legCol = T(r, 1), legHi = T(r, 2);
  const side = dir === "e";
  const ab = p.abdomen * k, hd = p.head * k;
  // legs first, the body over their roots
  for (let i = 0; i < legs; i++) {
    const t = i - (legs - 1) / 2;
    const wig = phase === 0 ? 0 : ((i + phase) % 2 ? k : -k);
    if (side) {
      for (const far of [1, 0]) {
        const rx = cx + t * 1.3 * k, ry = cy;
        const kx = rx + t * 1.4 * k + wig, ky = cy - 3 * k - (far ? k : 0);
        const fx = rx + t * 2.6 * k + wig * 1.5, fy = cy + 3 * k - (far ? k : 0);
        c.line(Math.round(rx), Math.round(ry), Math.round(kx), Math.round(ky), far ? legCol : legHi);
        c.line(Math.round(kx), Math.round(ky), Math.round(fx), Math.round(fy), far ? legCol : legHi);
      }
    } else {
      for (const s of [-1, 1]) {
        const rx = cx + s * 1.5 * k, ry = cy + t * 1.2 * k;
        const kx = cx + s * 4.5 * k, ky = ry + t * 0.8 * k - 2.5 * k + (s > 0 ? wig : -wig) * 0.5;
        const fx = cx + s * 6.5 * k, fy = ry + t * 1.8 * k + 1.5 * k + (s > 0 ? wig : -wig);
        c.line(Math.round(rx), Math.round(ry), Math.round(kx), Math.round(ky), legHi);
        c.line(Math.round(kx), Math.round(ky), Math.round(fx), Math.round(fy), legCol);
      }
    }
  }
  const v = { n: [0, -1], e: [1, 0], s: [0, 1] }[dir];
  const ax = cx - v[0] * ab * 0.7, ay = cy - v[1] * ab * 0.7 - (side ? k : 0);
  c.ellipse(ax, ay, ab, ab * (side ? 0.8 : 0.9), T(r, 2));
  c.ellipse(ax - k * 0.6, ay - k * 0.6, ab * 0.55, ab * 0.45, T(r, 3));
  if (p.mark) c.ellipse(ax, ay, Math.max(1, ab * 0.3), Math.max(1, ab * 0.35), T(p.mark, 3));
  if (p.shell) {
    c.ellipse(ax, ay, ab * 1.1, ab * (side ? 0.8 : 1), T(p.shell, 3));
    c.ellipse(ax - k, ay - k, ab * 0.5, ab * 0.4, T(p.shell, 4));
    if (!side) c.vline(Math.round(ax - 0.5), Math.round(ay - ab + k), Math.round(ay + ab - k), T(p.shell, 1));
  }
  const hx = cx + v[0] * (hd * 0.9), hy = cy + v[1] * (hd * 0.9) - (side ? k : 0);
  c.ellipse(hx, hy, hd, hd * 0.9, T(r, 3));
  const eyeCol = p.eyes || T("red", 4);
  if (dir === "s") {
    c.put(Math.round(hx - k), Math.round(hy), eyeCol); c.put(Math.round(hx + k - 1), Math.round(hy), eyeCol);
    if (p.manyEyes) { c.put(Math.round(hx - 2 * k), Math.round(hy - k), eyeCol); c.put(Math.round(hx + 2 * k - 1), Math.round(hy - k), eyeCol); }
    if (p.fangs) { c.rect(Math.round(hx - k), Math.round(hy + hd - k), Math.max(1, k / 2), k, T("bone", 4)); c.rect(Math.round(hx + k - 1), Math.round(hy + hd - k), Math.max(1, k / 2), k, T("bone", 4)); }
  } else if (side) {
    c.put(Math.round(hx + k), Math.round(hy - k * 0.5), eyeCol);
    if (p.manyEyes) c.put(Math.round(hx), Math.round(hy - k), eyeCol);
    if (p.fangs) c.rect(Math.round(hx + hd - 1), Math.round(hy + k * 0.5), Math.max(1, k / 2), k, T("bone", 4));
  }
  return c;
}

// ------------------------------------------------------------------ flyers

function flyer(p, dir, phase) {
  const k = p.k || 1;
  const W = 16 * (p.canvas || 1);
  const c = new Canvas(W, W);
  const cx = W / 2, cy = W / 2 - k + (phase === 1 ? -k : phase === 2 ? k : 0);
  c.ellipse(cx, W - 1.5, 3 * k, 1.2, [6, 4, 10, 70]);
  const r = p.ramp;
  const up = phase === 1 ? -1 : phase === 2 ? 1 : 0;
  if (p.swarm) {
    for (let i = 0; i < 7; i++) { const x = cx + Math.round(Math.sin(i * 2.1 + phase * 1.7) * 5), y = cy + Math.round(Math.cos(i * 1.7 + phase * 1.3) * 4); c.put(x, y, T(r, 1)); c.put(x + 1, y - 1, withAlpha(T("white", 3), 170)); }
    return c;
  }
  const span = p.span * k;
  for (let i = 1; i <= span; i++) {
    const yy = cy - Math.round((up * i) / 2) - (i > span - 2 ? up : 0);
    const h = Math.max(1, Math.round((p.wingH || 3) * k * (1 - i / (span + 2))));
    const side = dir === "e" ? [1] : [-1, 1];
    for (const s of dir === "e" ? [-1] : side) c.vline(Math.round(cx + s * (i + k)), yy, yy + h, T(p.wingRamp || r, i % 2 ? 2 : 3));
    if (p.pattern && i === Math.round(span / 2)) for (const s of side) c.put(Math.round(cx + s * (i + k)), yy + 1, T(p.pattern, 4));
  }
  c.ellipse(cx, cy + k, p.body * k, p.body * 1.2 * k, T(r, 3));
  if (p.ears) for (const s of [-1, 1]) c.put(Math.round(cx + s * k - (s < 0 ? 0 : 1)), Math.round(cy - p.body * k), T(r, 2));
  if (dir === "s") { c.put(Math.round(cx - k), Math.round(cy + k * 0.5), p.eyes || T("red", 4)); c.put(Math.round(cx + k - 1), Math.round(cy + k * 0.5), p.eyes || T("red", 4)); }
  if (dir === "e") c.put(Math.round(cx + k), Math.round(cy + k * 0.5), p.eyes || T("red", 4));
  if (p.glow) c.ellipse(cx, cy + k, p.body * k + 1.5, p.body * k + 1.5, withAlpha(T(p.glow, 4), 60));
  return c;
}

// ------------------------------------------------------------ blobs, etc.

function blobby(p, dir, phase) {
  const k = p.k || 1;
  const W = 16 * (p.canvas || 1);
  const c = new Canvas(W, W);
  const r = p.ramp;
  const squash = phase === 1 ? 1 : phase === 2 ? -1 : 0;
  const rx = (p.radius + squash * 0.6) * k, ry = (p.radius * 0.8 - squash * 0.6) * k;
  const cx = W / 2, cy = W - 1 - ry;
  for (let y = Math.floor(cy - ry); y < W; y++) for (let x = Math.floor(cx - rx); x <= cx + rx; x++) {
    const nx = (x + 0.5 - cx) / rx, ny = (y + 0.5 - cy) / ry;
    if (nx * nx + (ny < 0 ? ny * ny : 0) > 1 || y > W - 1) continue;
    const lit = -nx * 0.4 - ny * 0.6;
    const col = T(r, Math.max(1, Math.min(RAMPS[r].length - 1, Math.round(2.5 + lit * 1.5))));
    c.put(x, y, p.alpha ? withAlpha(col, p.alpha) : col);
  }
  c.put(Math.round(cx - rx * 0.45), Math.round(cy - ry * 0.55), "#ffffff");
  if (dir !== "n") {
    const ex = dir === "e" ? [cx + rx * 0.35] : [cx - rx * 0.35, cx + rx * 0.3];
    for (const x of ex) { c.put(Math.round(x), Math.round(cy - ry * 0.1), INK); c.put(Math.round(x), Math.round(cy - ry * 0.1) + 1, INK); }
    if (p.mouth) c.hline(Math.round(cx - k), Math.round(cx + k), Math.round(cy + ry * 0.4), INK);
  }
  if (p.core) c.ellipse(cx, cy + k, 1.5 * k, 1.5 * k, T(p.core, 4));
  return c;
}

function serpent(p, dir, phase) {
  const c = new Canvas(16, 16);
  const r = p.ramp;
  const pts = [];
  for (let i = 0; i < 14; i++) {
    const t = i / 13;
    const wave = Math.sin(t * Math.PI * 2 + phase * 1.2) * 2.5;
    if (dir === "e" || dir === "w") pts.push([2 + t * 11, 12 + wave * 0.6]);
    else pts.push([8 + wave, (dir === "s" ? 3 : 14) + (dir === "s" ? t * 11 : -t * 11) * 0.9]);
  }
  if (dir === "s" || dir === "n") pts.reverse();
  pts.forEach(([x, y], i) => { const w = 1 + (i > 3 ? 1 : 0); c.ellipse(x, y, w, w, T(r, i % 3 === 0 ? 2 : 3)); });
  const [hx, hy] = dir === "n" ? pts[pts.length - 1] : pts[pts.length - 1];
  c.ellipse(hx, hy, 2.2, 1.8, T(r, 3));
  if (dir !== "n") { c.put(Math.round(hx + (dir === "e" ? 1 : -1)), Math.round(hy - 1), T("yellow", 4)); if (dir === "s") c.put(Math.round(hx + 1), Math.round(hy - 1), T("yellow", 4)); c.put(Math.round(hx + (dir === "e" ? 2 : 0)), Math.round(hy + 1), T("red", 4)); }
  if (p.band) pts.forEach(([x, y], i) => { if (i % 3 === 1) c.put(Math.round(x), Math.round(y), T(p.band, 3)); });
  return c;
}

function spirit(p, dir, phase) {
  const k = p.k || 1;
  const W = 16 * (p.canvas || 1);
  const c = new Canvas(W, W);
  const r = p.ramp;
  const cx = W / 2, top = 2 * k + (phase === 1 ? -k : phase === 2 ? k : 0);
  const w = (p.w || 5) * k;
  for (let y = 0; y < 12 * k; y++) {
    const half = y < 4 * k ? Math.sqrt(Math.max(0, 1 - ((4 * k - y) / (4 * k)) ** 2)) * w : w + y * 0.08;
    for (let x = Math.round(cx - half); x < cx + half; x++) {
      if (y > 10 * k && (x + phase + y) % 3 === 0) continue;
      const col = T(r, y < 3 * k ? 4 : y > 9 * k ? 2 : 3);
      c.put(x, top + y, withAlpha(col, p.alpha || 210));
    }
  }
  if (dir !== "n") {
    const eye = p.eyes || INK;
    if (dir === "s") { c.rect(Math.round(cx - 2 * k), top + 3 * k, k, 2 * k, eye); c.rect(Math.round(cx + k), top + 3 * k, k, 2 * k, eye); if (p.mouth) c.rect(Math.round(cx - k), top + 6 * k, 2 * k, 2 * k, eye); }
    else c.rect(Math.round(cx + k), top + 3 * k, k, 2 * k, eye);
  }
  if (p.hood) c.rect(Math.round(cx - w), top, Math.round(2 * w), 2 * k, T(p.hood, 1));
  if (p.particles) for (let i = 0; i < 5; i++) c.put(Math.round(cx + Math.sin(i * 2 + phase) * (w + 2)), top + 2 + ((i * 5 + phase * 3) % (10 * k)), T(p.particles, 5));
  return c;
}

function floatingEye(p, dir, phase) {
  const k = p.k || 1;
  const W = 16 * (p.canvas || 1);
  const c = new Canvas(W, W);
  const cx = W / 2, cy = W / 2 - k + (phase === 1 ? -k : phase === 2 ? k : 0);
  c.ellipse(cx, W - 2, 4 * k, 1.4 * k, [6, 4, 10, 70]);
  for (let i = 0; i < 5; i++) { const a = -Math.PI * 0.9 + i * 0.45; const ex = cx + Math.cos(a) * 8 * k, ey = cy + Math.sin(a) * 7 * k; c.line(Math.round(cx + Math.cos(a) * 4 * k), Math.round(cy + Math.sin(a) * 4 * k), Math.round(ex), Math.round(ey), T(p.ramp, 2)); c.ellipse(ex, ey, 1.3 * k, 1.3 * k, T("bone", 4)); c.put(Math.round(ex), Math.round(ey), INK); }
  c.ellipse(cx, cy, 5 * k, 5 * k, T(p.ramp, 3));
  c.ellipse(cx - k, cy - k, 3 * k, 3 * k, T(p.ramp, 4));
  if (dir !== "n") {
    const ox = dir === "e" ? 2 * k : 0;
    c.ellipse(cx + ox, cy, 2.6 * k, 2.6 * k, T("bone", 4)); c.ellipse(cx + ox, cy, 1.2 * k, 1.6 * k, T("red", 3)); c.put(Math.round(cx + ox), Math.round(cy), INK);
    c.hline(Math.round(cx - 3 * k + ox), Math.round(cx + 3 * k + ox), Math.round(cy + 3.5 * k), INK);
  }
  return c;
}

function mimic(p, dir, phase) {
  const c = new Canvas(16, 16);
  const open = phase === 1 ? 2 : phase === 2 ? 1 : 0;
  c.rect(2, 8, 12, 7, T("wood", 2)); c.hline(2, 13, 8, T("wood", 4)); c.hline(2, 13, 11, T("gold", 2));
  c.rect(2, 4 - open, 12, 4, T("wood", 3)); c.hline(2, 13, 4 - open, T("wood", 4));
  if (dir !== "n") { c.rect(3, 8 - open, 10, open + 1, INK); for (let x = 3; x < 13; x += 2) { c.put(x, 8, T("bone", 4)); c.put(x + 1, 7 - open, T("bone", 4)); } if (open) c.rect(6, 9, 4, 1, T("red", 3)); }
  if (phase) { c.put(3 + phase, 15, T("wood", 1)); c.put(12 - phase, 15, T("wood", 1)); }
  return c;
}

function plantMonster(p, dir, phase) {
  const c = new Canvas(16, 16);
  c.rect(7, 8, 2, 8, T("grass", 2));
  for (const [x, y, s] of [[4, 13, -1], [11, 12, 1]]) { c.line(7, y, x, y - 2, T("grass", 3)); c.put(x + s, y - 3, T("grass", 4)); }
  const open = phase === 1 ? 1 : 0;
  c.ellipse(8, 5, 4.5, 3.5 + open * 0.5, T(p.ramp, 3));
  if (dir !== "n") { c.rect(5, 5, 6, 1 + open, INK); for (let x = 5; x < 11; x += 2) c.put(x, 5, T("bone", 4)); }
  for (let a = 0; a < 6; a++) c.put(Math.round(8 + Math.cos(a + phase) * 5), Math.round(5 + Math.sin(a + phase) * 4), T(p.petal || "pink", 3));
  return c;
}

// ------------------------------------------------------------- the table

const H = (o) => ({ plan: "humanoid", ...o });
const B = (o) => ({ plan: "beast", ...o });
const C = (o) => ({ plan: "crawler", ...o });
const F = (o) => ({ plan: "flyer", ...o });

/** Kind → body description. Big kinds draw on a 32 × 32 canvas (`canvas: 2`). */
export const KINDS = {
  rat: B({ ramp: "grey", len: 9, tall: 5, legs: 2, head: 2.2, snout: 2, ears: 1, tail: "thin", tailRamp: "pink", tailTone: 2 }),
  spider: C({ ramp: "black", abdomen: 3, head: 2, legs: 4, mark: "red", manyEyes: true }),
  bat: F({ ramp: "brown", span: 6, body: 2, ears: true, wingRamp: "black", wingH: 3 }),
  wolf: B({ ramp: "grey", len: 10, tall: 5, legs: 4, head: 2.5, snout: 2.5, ears: 2, tail: "bushy", eyes: "#f0d040" }),
  goblin: H({ height: 10, skin: "green", skinTone: 3, top: "brown", bottom: "brown", hat: "bandana", hatRamp: "red", weapon: "dagger", ears: true, eyes: "#f0d040" }),
  skeleton: H({ skin: "bone", top: "bone", bottom: "bone", bones: true, undead: true, belt: false, weapon: "sword", eyes: "#e03020" }),
  giant_spider: C({ canvas: 2, k: 2, ramp: "black", abdomen: 3.6, head: 2.2, legs: 4, mark: "acid", manyEyes: true, fangs: true, size: [2, 2] }),
  rat_king: B({ canvas: 2, k: 2, ramp: "brown", len: 10, tall: 6, legs: 2.5, head: 2.6, snout: 2, ears: 1.5, tail: "thin", tailRamp: "pink", tailTone: 2, crown: true, eyes: "#ff3020", size: [2, 2] }),
  angel: H({ skin: "skin", top: "white", bottom: "white", robe: "white", hair: T("gold", 4), wings: "white", halo: true, weapon: "spear", eyes: "#4060c0" }),
  archer: H({ top: "green", bottom: "brown", hat: "hood", hatRamp: "green", weapon: "bow", boots: "brown", pack: true }),
  beholder: { plan: "eye", ramp: "purple" },
  berserker: H({ top: "brown", bottom: "grey", hair: T("orange", 3), beard: T("orange", 3), hat: "horns", weapon: "axe", torsoW: 7 }),
  cat: B({ ramp: "orange", len: 8, tall: 5, legs: 2, head: 2, snout: 1, ears: 2, tail: "thin", tailRamp: "orange", tailTone: 3, nose: T("pink", 4), eyes: "#60d040" }),
  centaur: B({ ramp: "brown", len: 10, tall: 5, legs: 4, head: 1.2, snout: 0.5, tail: "horse", tailRamp: "black", rider: { top: "green", hair: "black", weapon: "bow" } }),
  cleric: H({ top: "white", bottom: "white", robe: "white", trim: "gold", hair: T("brown", 2), weapon: "club", shield: "gold" }),
  demon: H({ canvas: 2, k: 2, height: 14, skin: "red", skinTone: 3, top: "black", bottom: "black", hat: "horns", wings: "black", weapon: "scythe", eyes: "#ffd040", size: [2, 2] }),
  dragon: B({ canvas: 2, k: 2, ramp: "green", len: 9, tall: 6, legs: 3, head: 2.2, snout: 2, neck: 2, tail: "tuft", tailTone: 2, wings: "green", eyes: "#ffd040", horn: "bone", size: [2, 2] }),
  druid: H({ top: "green", bottom: "green", robe: "green", hat: "hood", hatRamp: "brown", weapon: "staff", orb: "acid", beard: T("white", 2) }),
  dwarf: H({ height: 11, top: "iron", bottom: "brown", beard: T("orange", 2), hat: "helmet", hatRamp: "iron", weapon: "axe", torsoW: 7, boots: "black" }),
  fighter: H({ top: "iron", bottom: "brown", hair: T("brown", 1), weapon: "sword", shield: "wood", boots: "brown" }),
  giant: H({ canvas: 2, k: 2, height: 15, skin: "skin", top: "brown", bottom: "brown", hair: T("brown", 1), beard: T("brown", 1), weapon: "club", torsoW: 7, size: [2, 2] }),
  goblin_captain: H({ height: 11, skin: "green", skinTone: 3, top: "iron", bottom: "brown", hat: "helmet", hatRamp: "iron", plume: "red", weapon: "sword", shield: "wood", ears: true, eyes: "#f0d040" }),
  goblin_grunt: H({ height: 10, skin: "green", skinTone: 2, top: "brown", bottom: "brown", weapon: "club", ears: true, hair: T("black", 2), eyes: "#f0d040" }),
  goblin_mage: H({ height: 10, skin: "green", skinTone: 3, top: "purple", bottom: "purple", robe: "purple", hat: "wizard", hatRamp: "purple", weapon: "staff", orb: "acid", ears: true, eyes: "#f0d040" }),
  griffin: B({ ramp: "yellow", len: 10, tall: 5, legs: 3, head: 2, snout: 1.5, snoutTone: 4, nose: T("orange", 4), tail: "tuft", wings: "brown", ears: 1, earTone: 4 }),
  hobbit: H({ height: 10, top: "green", bottom: "brown", hair: T("brown", 3), weapon: "dagger", pack: true }),
  horse: B({ ramp: "brown", len: 10, tall: 5, legs: 4, head: 1.8, snout: 1.5, neck: 2, ears: 1, tail: "horse", tailRamp: "black", mane: "black" }),
  king: H({ top: "red", bottom: "red", robe: "red", trim: "gold", hat: "crown", beard: T("white", 3), hair: T("white", 3), cape: "purple", weapon: "staff", orb: "gold" }),
  knight: H({ top: "black", bottom: "black", hat: "helmet", hatRamp: "black", plume: "red", weapon: "sword", shield: "black", boots: "black", cape: "red" }),
  mercenary: H({ top: "brown", bottom: "grey", hat: "bandana", hatRamp: "black", hair: T("black", 2), weapon: "axe", boots: "black" }),
  merchant: H({ top: "yellow", bottom: "brown", hat: "brim", hatRamp: "brown", hair: T("brown", 2), pack: true, beard: T("brown", 2) }),
  minotaur: H({ canvas: 2, k: 2, height: 15, skin: "brown", skinTone: 3, top: "brown", bottom: "black", hat: "horns", weapon: "axe", torsoW: 7, size: [2, 2] }),
  minstrel: H({ top: "purple", bottom: "yellow", hat: "cap", hatRamp: "red", feather: "white", hair: T("brown", 3), weapon: "lute" }),
  necromancer: H({ top: "black", bottom: "black", robe: "black", hat: "hood", hatRamp: "black", skin: "bone", weapon: "staff", orb: "acid", eyes: "#80ff40" }),
  paladin: H({ top: "silver", bottom: "silver", hat: "helmet", hatRamp: "silver", plume: "blue", weapon: "sword", shield: "blue", cape: "blue", boots: "iron" }),
  pixie: F({ ramp: "pink", span: 4, body: 1.5, wingRamp: "ice", wingH: 3, glow: "pink", eyes: INK }),
  queen: H({ top: "purple", bottom: "purple", robe: "purple", trim: "gold", hat: "crown", longHair: true, hair: T("gold", 3), cape: "red" }),
  rogue: H({ top: "black", bottom: "black", hat: "hood", hatRamp: "black", weapon: "dagger", boots: "black" }),
  satyr: H({ top: "brown", bottom: "brown", skin: "skin", hat: "horns", hair: T("brown", 2), beard: T("brown", 2), weapon: "lute" }),
  snake: { plan: "serpent", ramp: "green", band: "yellow" },
  troll: H({ canvas: 2, k: 2, height: 14, skin: "teal", skinTone: 3, top: "brown", bottom: "brown", hair: T("black", 2), weapon: "club", torsoW: 7, ears: true, size: [2, 2] }),
  unicorn: B({ ramp: "white", len: 10, tall: 5, legs: 4, head: 1.8, snout: 1.5, neck: 2, ears: 1, tail: "horse", tailRamp: "pink", mane: "pink", horn: "gold", eyes: "#4060c0" }),
  vampire: H({ skin: "white", top: "black", bottom: "black", hair: T("black", 0), cape: "red", trim: "red", eyes: "#ff2020" }),
  villager_f: H({ top: "blue", bottom: "brown", robe: "blue", longHair: true, hair: T("orange", 2) }),
  villager_m: H({ top: "brown", bottom: "green", hair: T("brown", 2), hat: "brim", hatRamp: "sand" }),
  witch: H({ top: "black", bottom: "black", robe: "black", hat: "wizard", hatRamp: "black", skin: "green", skinTone: 3, longHair: true, hair: T("purple", 2), weapon: "staff", orb: "acid" }),
  wizard: H({ top: "blue", bottom: "blue", robe: "blue", hat: "wizard", hatRamp: "blue", hair: T("white", 3), beard: T("white", 3), weapon: "staff", orb: "ice" }),
  yeti: H({ canvas: 2, k: 2, height: 14, skin: "white", skinTone: 3, top: "white", bottom: "white", hair: T("white", 3), torsoW: 7, eyes: "#2060c0", size: [2, 2] }),
  beetle: C({ ramp: "black", abdomen: 3, head: 1.6, legs: 3, shell: "teal" }),
  flies: F({ ramp: "black", swarm: true }),
  moth: F({ ramp: "brown", span: 6, body: 1.5, wingRamp: "sand", wingH: 5, pattern: "orange", eyes: INK }),
  slime: { plan: "blob", ramp: "acid", radius: 5, mouth: true },
  jelly: { plan: "blob", ramp: "ice", radius: 4.5, alpha: 200, core: "purple" },
  plant: { plan: "plant", ramp: "red", petal: "pink" },
  treant: H({ canvas: 2, k: 2, height: 15, skin: "wood", skinTone: 2, top: "wood", bottom: "wood", hair: T("leaf", 3), hat: "brim", hatRamp: "leaf", torsoW: 7, eyes: "#e0d040", belt: false, size: [2, 2] }),
  zombie: H({ skin: "green", skinTone: 2, top: "grey", bottom: "brown", hair: T("black", 2), undead: true, eyes: "#d0d040" }),
  ghost: { plan: "spirit", ramp: "white", alpha: 190, mouth: true },
  mummy: H({ skin: "sand", skinTone: 3, top: "sand", bottom: "sand", hat: "bandana", hatRamp: "sand", eyes: "#e0a020", belt: false, undead: true }),
  lich: H({ skin: "bone", top: "purple", bottom: "purple", robe: "purple", trim: "gold", hat: "crown", weapon: "staff", orb: "void", undead: true, eyes: "#60f0ff" }),
  wraith: { plan: "spirit", ramp: "black", alpha: 220, eyes: "#60f0ff", hood: "black" },
  banshee: { plan: "spirit", ramp: "ice", alpha: 170, mouth: true, eyes: "#203050" },
  golem: H({ canvas: 2, k: 2, height: 14, skin: "stone", skinTone: 4, top: "stone", bottom: "stone", torsoW: 8, headW: 5, belt: false, eyes: "#60e0ff", size: [2, 2] }),
  gargoyle: H({ skin: "stone", skinTone: 4, top: "stone", bottom: "stone", hat: "horns", wings: "stone", belt: false, eyes: "#ff4020" }),
  fire_elemental: { plan: "spirit", ramp: "lava", alpha: 235, eyes: "#ffffff", particles: "lava" },
  water_elemental: { plan: "spirit", ramp: "water", alpha: 210, eyes: "#ffffff", particles: "water" },
  earth_elemental: H({ skin: "dirt", skinTone: 3, top: "dirt", bottom: "dirt", torsoW: 7, belt: false, eyes: "#f0c040", hair: T("grass", 3) }),
  air_elemental: { plan: "spirit", ramp: "white", alpha: 140, eyes: "#ffffff", particles: "ice" },
  skeleton_mage: H({ skin: "bone", top: "purple", bottom: "purple", robe: "purple", hat: "hood", hatRamp: "purple", undead: true, weapon: "staff", orb: "void", eyes: "#e03020" }),
  skeleton_warrior: H({ skin: "bone", top: "iron", bottom: "bone", bones: true, hat: "helmet", hatRamp: "iron", undead: true, weapon: "axe", shield: "iron", eyes: "#e03020" }),
  scarecrow: H({ skin: "sand", skinTone: 3, top: "brown", bottom: "sand", hat: "brim", hatRamp: "brown", eyes: INK, belt: false, weapon: "scythe" }),
  mimic: { plan: "mimic" },
  living_armor: H({ skin: "iron", skinTone: 3, top: "iron", bottom: "iron", hat: "helmet", hatRamp: "iron", plume: "purple", weapon: "sword", shield: "iron", eyes: "#a060f0", belt: false }),
  hero_knight: H({ top: "silver", bottom: "blue", hat: "helmet", hatRamp: "silver", plume: "red", weapon: "sword", shield: "red", cape: "blue", boots: "brown", eyes: "#202020" }),
};

const PLANS = { humanoid, beast, crawler, flyer: flyer, blob: blobby, serpent, spirit, eye: floatingEye, mimic, plant: plantMonster };

// Large bodies get form and grain: light from the top left, shade on the
// right and bottom edges of every colour region, and a little dither.
function texture(src, seed) {
  const c = src.clone();
  const same = (x, y, k) => { const o = src.get(x, y); return o[3] && o[0] === k[0] && o[1] === k[1] && o[2] === k[2]; };
  for (let y = 0; y < src.h; y++) for (let x = 0; x < src.w; x++) {
    const k = src.get(x, y);
    if (!k[3]) continue;
    let f = 1;
    if (!same(x + 1, y, k) || !same(x, y + 1, k)) f = 0.78;
    else if (!same(x - 1, y, k) || !same(x, y - 1, k)) f = 1.16;
    else if (hash2(x, y, seed) > 0.86) f = 0.9;
    if (f !== 1) c.put(x, y, shade(k, f));
  }
  return c;
}

/** Draws one facing and phase of a kind; the west view mirrors the east. */
export function drawCreature(kind, dir, phase) {
  const p = KINDS[kind];
  if (!p) throw new Error(`criatura desconhecida: ${kind}`);
  const plan = PLANS[p.plan];
  const d = dir === "w" ? "e" : dir;
  let c = plan(p, d, phase);
  if (p.canvas > 1) c = texture(c, hashString(kind + d));
  c.outline(INK);
  if (dir === "w") c = c.flipped();
  return c;
}

/** The body lying on its side, darkened, for corpses. */
export function drawDead(kind) {
  const src = drawCreature(kind, "e", 0);
  const n = src.w;
  const c = new Canvas(n, n);
  // people fall on their side (turned a quarter); beasts roll over, legs up
  let minY = n;
  const rot = new Canvas(n, n);
  const rolls = ["beast", "crawler", "flyer", "blob", "mimic"].includes(KINDS[kind].plan);
  for (let y = 0; y < n; y++) for (let x = 0; x < n; x++) {
    if (rolls) rot.put(x, n - 1 - y, src.get(x, y));
    else rot.put(n - 1 - y, x, src.get(x, y));
  }
  for (let y = 0; y < n; y++) for (let x = 0; x < n; x++) if (rot.alphaAt(x, y)) minY = Math.min(minY, y);
  let maxY = 0;
  for (let y = 0; y < n; y++) for (let x = 0; x < n; x++) if (rot.alphaAt(x, y)) maxY = Math.max(maxY, y);
  const drop = n - 1 - maxY;
  for (let y = 0; y < n; y++) for (let x = 0; x < n; x++) {
    const k = rot.get(x, y);
    if (!k[3]) continue;
    // squash vertically to look flat on the ground
    const ny = Math.round(n - 1 - (n - 1 - (y + drop)) * 0.75);
    c.put(x, ny, shade(k, 0.72));
  }
  return c;
}
