#!/usr/bin/env node
// Generates the shipped world map src/maps/dovoduder.json (map document
// version 2) and, when the compiler tools/mapc has been built, its compiled
// twin src/maps/dovoduder.smap. Deterministic: the same code gives the same
// bytes.
//
//   node tools/build-map.mjs           write the map (and its twin)
//   node tools/build-map.mjs --check   regenerate in memory and compare
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { generateWorld } from "./lib/mapgen.mjs";
import { mapText } from "./lib/mapdoc.mjs";
import { buildCatalog } from "./lib/catalog.mjs";
import { checkMap } from "./lib/mapcheck.mjs";
import { findMapc, compileTwin, twinIsFresh, twinPath } from "./lib/mapc.mjs";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const rel = "src/maps/dovoduder.json";
const abs = path.join(root, rel);
const doc = generateWorld();
const problems = checkMap(doc, buildCatalog().catalog);
if (problems.length) {
  for (const p of problems.slice(0, 20)) console.error(p);
  console.error(`mapa inválido: ${problems.length} problema(s)`);
  process.exit(1);
}
const text = Buffer.from(mapText(doc));
if (process.argv.includes("--check")) {
  let old = null;
  try { old = fs.readFileSync(abs); } catch { /* missing */ }
  if (!old || !old.equals(text)) { console.error(`desatualizado: ${rel}: rode node tools/build-map.mjs`); process.exit(1); }
  const twin = twinIsFresh(root, abs);
  if (twin === "stale") { console.error("desatualizado: src/maps/dovoduder.smap: rode node tools/build-map.mjs"); process.exit(1); }
  console.log(`ok: ${rel} confere${twin === "fresh" ? " (e o .smap também)" : ""}`);
} else {
  fs.mkdirSync(path.dirname(abs), { recursive: true });
  fs.writeFileSync(abs, text);
  console.log(`escrito ${rel} (${text.length} bytes)`);
  const mapc = findMapc(root);
  if (mapc) {
    const out = compileTwin(mapc, abs);
    console.log(`escrito ${path.relative(root, out)} (${fs.statSync(out).size} bytes)`);
  } else if (twinIsFresh(root, abs) === "stale") {
    // an old twin would be read instead of the new map: better none at all
    fs.rmSync(twinPath(abs));
    console.log("tools/mapc não encontrado: .smap antigo removido");
  } else {
    console.log("tools/mapc não encontrado: nenhum .smap escrito");
  }
}
