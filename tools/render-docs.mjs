#!/usr/bin/env node
// Renders the contact sheets of the atlas and sample scenes of the shipped
// world into docs/, so the art can be judged by eye.
//
//   node tools/render-docs.mjs
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { Canvas } from "./lib/canvas.mjs";
import { decodePng, encodePng } from "./lib/png.mjs";
import { Preview } from "./lib/preview.mjs";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const read = (p) => fs.readFileSync(path.join(root, p));
const index = JSON.parse(read("src/design/assets/atlas.json"));
const img = decodePng(read("src/design/assets/atlas.png"));
const atlas = new Canvas(img.width, img.height); atlas.px = img.pixels;
const catalog = JSON.parse(read("src/data/core_assets.json")).catalog;
const doc = JSON.parse(read("src/maps/dovoduder.json"));
const pv = new Preview(index, atlas, catalog, doc);
fs.mkdirSync(path.join(root, "docs"), { recursive: true });

function save(name, canvas, scale) {
  const c = scale > 1 ? canvas.scaled(scale) : canvas;
  fs.writeFileSync(path.join(root, "docs", name), encodePng(c.w, c.h, c.px));
  console.log(`escrito docs/${name} (${c.w}x${c.h})`);
}

// contact sheet: the atlas over a checkerboard
const sheet = new Canvas(atlas.w, atlas.h).paint((x, y) => (((x >> 3) + (y >> 3)) % 2 ? "#2b302b" : "#222622"));
sheet.draw(atlas, 0, 0);
save("atlas-sheet.png", sheet, 2);

// creatures: every outfit in its four facings and three phases, plus the body
const kinds = Object.keys(index.outfits);
const cols = 4;
const cell = 32 * 4 + 40;
const cr = new Canvas(cols * (14 * 34), Math.ceil(kinds.length / cols) * 36).paint((x, y) => ((x >> 4) + (y >> 4)) % 2 ? "#39423a" : "#323a33");
kinds.forEach((k, i) => {
  const app = index.outfits[k];
  const ox = (i % cols) * (14 * 34), oy = Math.floor(i / cols) * 36;
  const list = [...app.sprites, ...(app.dead || [])];
  list.forEach((s, j) => {
    const r = index.sprites[s];
    const w = r.w || 16, h = r.h || 16;
    cr.draw(atlas.crop(r.x, r.y, w, h), ox + j * 34 + (32 - w) / 2, oy + 34 - h);
  });
});
void cell;
save("creatures-sheet.png", cr, 2);

// scenes
save("scene-city.png", pv.render(30, 60, 32, 22, 7), 2);
save("scene-city-roofs.png", pv.render(30, 60, 32, 22, 7, { above: 6 }), 2);
save("scene-cave.png", pv.render(6, 104, 32, 22, 8), 2);
save("scene-lake.png", pv.render(76, 22, 40, 26, 7), 2);
save("scene-sewer.png", pv.render(30, 70, 30, 28, 8), 2);
