// Loading of the committed data for the checks.
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { decodePng } from "../lib/png.mjs";

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
export const read = (p) => fs.readFileSync(path.join(root, p));
export const readJson = (p) => JSON.parse(read(p).toString("utf8"));

export function loadAll() {
  const index = readJson("src/design/assets/atlas.json");
  const image = decodePng(read("src/design/assets/atlas.png"));
  const assets = readJson("src/data/core_assets.json");
  const entities = readJson("src/data/entities.json");
  const map = readJson("src/maps/dovoduder.json");
  return { index, image, assets, catalog: assets.catalog, entities, map };
}

/** True when an art name can be drawn: an item appearance or a sprite. */
export function resolves(index, name) {
  return Object.prototype.hasOwnProperty.call(index.items, name) || Object.prototype.hasOwnProperty.call(index.sprites, name) || Object.prototype.hasOwnProperty.call(index.outfits, name);
}
