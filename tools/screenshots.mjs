#!/usr/bin/env node
// Pictures of the account screens drawn by the client's own renderer (the
// login card at 960x704 and 1920x1080, the character list, the settings
// panel) and of the offline game's HUD (main view, world labels with
// balloons, a note and messages, spell book and its name prompt, bestiary
// wide and narrow, settings, friends, a question, loot, the bag with a plain
// and a compared tooltip, the party, a context menu, death, the arc bars,
// the touch profile and its controls), written to docs/ as PNG. They come from the engine test program,
// which draws the real application's frames offscreen and, given a folder in
// DUSKMOOR_SCREENSHOT_DIR, writes each one there.
//
//   node tools/screenshots.mjs [--check] [PASTA-DE-BUILD]     (build/ by default)
//
// With --check nothing is written: it fails when a picture under docs/ is
// missing or differs from a fresh render.
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { encodePng } from "./lib/png.mjs";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const args = process.argv.slice(2);
const check = args.includes("--check");
const build = path.resolve(root, args.find((a) => a !== "--check") ?? "build");
const program = path.join(build, "tests", "engine_tests");
if (!fs.existsSync(program)) {
  console.error(`falta ${program}: compile o alvo engine_tests antes`);
  process.exit(1);
}

// Binary PPM (P6, 8 bits) as written by the test.
function readPpm(file) {
  const bytes = fs.readFileSync(file);
  const fields = [];
  let i = 0;
  while (fields.length < 4) {
    while (/\s/.test(String.fromCharCode(bytes[i]))) i++;
    let start = i;
    while (!/\s/.test(String.fromCharCode(bytes[i]))) i++;
    fields.push(bytes.subarray(start, i).toString("ascii"));
  }
  i++; // the one whitespace byte before the pixels
  const [magic, w, h, max] = [fields[0], Number(fields[1]), Number(fields[2]), Number(fields[3])];
  if (magic !== "P6" || max !== 255) throw new Error(`${file}: não é um PPM de 8 bits`);
  const rgb = bytes.subarray(i, i + w * h * 3);
  if (rgb.length !== w * h * 3) throw new Error(`${file}: pixels incompletos`);
  const rgba = new Uint8Array(w * h * 4);
  for (let p = 0; p < w * h; p++) {
    rgba[p * 4] = rgb[p * 3];
    rgba[p * 4 + 1] = rgb[p * 3 + 1];
    rgba[p * 4 + 2] = rgb[p * 3 + 2];
    rgba[p * 4 + 3] = 255;
  }
  return { w, h, rgba };
}

const dir = fs.mkdtempSync(path.join(os.tmpdir(), "duskmoor-telas-"));
try {
  execFileSync(program, ["--gtest_filter=AccountPictures.*:HudPictures.*"], {
    cwd: root,
    env: { ...process.env, DUSKMOOR_SCREENSHOT_DIR: dir },
    stdio: ["ignore", "ignore", "inherit"],
  });
  const names = fs.readdirSync(dir).filter((n) => n.endsWith(".ppm")).sort();
  if (names.length === 0) throw new Error("o teste não gravou nenhuma imagem");
  fs.mkdirSync(path.join(root, "docs"), { recursive: true });
  const stale = [];
  for (const name of names) {
    const { w, h, rgba } = readPpm(path.join(dir, name));
    // The HUD pictures are named hud-* by the test already.
    const file = name.replace(/\.ppm$/, ".png");
    const out = name.startsWith("hud-") ? `docs/${file}` : `docs/account-${file}`;
    const encoded = encodePng(w, h, rgba);
    if (check) {
      const target = path.join(root, out);
      const same = fs.existsSync(target) && Buffer.compare(fs.readFileSync(target), Buffer.from(encoded)) === 0;
      if (!same) stale.push(out);
      continue;
    }
    fs.writeFileSync(path.join(root, out), encoded);
    console.log(`escrito ${out} (${w}x${h})`);
  }
  if (check) {
    if (stale.length > 0) {
      console.error(`imagens desatualizadas (rode node tools/screenshots.mjs): ${stale.join(", ")}`);
      process.exitCode = 1;
    } else {
      console.log(`${names.length} imagens iguais às de docs/`);
    }
  }
} finally {
  fs.rmSync(dir, { recursive: true, force: true });
}
