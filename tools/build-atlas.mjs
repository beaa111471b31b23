#!/usr/bin/env node
// Generates the art atlas and its index, the embedded assets document (element
// catalog, order, border table, token dictionary), the entity document and the
// UI images of the account screens. Deterministic: the same sources give the
// same pixels and the same JSON bytes.
//
//   node tools/build-atlas.mjs           write every file
//   node tools/build-atlas.mjs --check   regenerate in memory and compare
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { buildAll } from "./lib/outputs.mjs";
import { decodePng } from "./lib/png.mjs";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");

function samePixels(file, canvas) {
  const img = decodePng(file);
  return img.width === canvas.w && img.height === canvas.h && Buffer.from(img.pixels).equals(Buffer.from(canvas.px));
}

const check = process.argv.includes("--check");
const { files, packed } = buildAll();
let stale = 0;
for (const f of files) {
  const abs = path.join(root, f.path);
  if (check) {
    let ok = false;
    try {
      const old = fs.readFileSync(abs);
      // PNG bytes depend on the zlib build; the pixels are what must match
      ok = f.kind === "png" ? samePixels(old, f.canvas) : old.equals(f.bytes);
    } catch { ok = false; }
    if (!ok) { stale++; console.error(`desatualizado: ${f.path}`); }
    continue;
  }
  fs.mkdirSync(path.dirname(abs), { recursive: true });
  let write = true;
  if (f.kind === "png" && fs.existsSync(abs)) {
    try { write = !samePixels(fs.readFileSync(abs), f.canvas); } catch { write = true; }
  }
  if (write) fs.writeFileSync(abs, f.bytes);
  console.log(`${write ? "escrito" : "igual  "} ${f.path} (${fs.statSync(abs).size} bytes)`);
}
if (check) {
  if (stale) { console.error(`${stale} arquivo(s) desatualizado(s): rode node tools/build-atlas.mjs`); process.exit(1); }
  console.log(`ok: ${files.length} arquivos conferem (atlas ${packed.image.w}x${packed.image.h}, ${packed.rects.size} sprites)`);
}
