// Everything the art tool writes, as (path, bytes) pairs, so the writer and
// the consistency check share one code path.
import { buildArt } from "./world-art.mjs";
import { packAtlas, artRevision, atlasIndex } from "./atlas.mjs";
import { buildCatalog } from "./catalog.mjs";
import { buildEntities } from "./entities.mjs";
import { uiImages, UI_ORDER } from "./ui.mjs";
import { encodePng } from "./png.mjs";

/** JSON text with two-space indentation and a final newline. */
export function jsonText(value) {
  return JSON.stringify(value, null, 1) + "\n";
}

export function buildAll() {
  const art = buildArt();
  const packed = packAtlas(art);
  const revision = artRevision(packed.image);
  const files = [];
  const png = (path, canvas) => files.push({ path, kind: "png", canvas, bytes: encodePng(canvas.w, canvas.h, canvas.px) });
  const json = (path, value) => files.push({ path, kind: "json", value, bytes: Buffer.from(jsonText(value)) });
  png("src/design/assets/atlas.png", packed.image);
  json("src/design/assets/atlas.json", atlasIndex(art, packed, revision));
  json("src/data/core_assets.json", buildCatalog());
  json("src/data/entities.json", buildEntities());
  const ui = uiImages();
  for (const name of UI_ORDER) png(`assets/ui/login/${name}.png`, ui.get(name));
  return { art, packed, revision, files };
}
