// Regenerating gives exactly what is committed: the JSON documents byte for
// byte, the images pixel for pixel (PNG bytes vary with the zlib build), and
// a compiled twin of the map, when there is one, says what the JSON says.
import test from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { buildAll } from "../lib/outputs.mjs";
import { generateWorld } from "../lib/mapgen.mjs";
import { mapText } from "../lib/mapdoc.mjs";
import { decodePng } from "../lib/png.mjs";
import { twinIsFresh } from "../lib/mapc.mjs";
import { root, read } from "./helpers.mjs";

test("art, catalog, entities and UI images are up to date", () => {
  const { files } = buildAll();
  assert.equal(files.filter((f) => f.path.startsWith("assets/ui/login/")).length, 15);
  for (const f of files) {
    const old = read(f.path);
    if (f.kind === "png") {
      const img = decodePng(old);
      assert.equal(`${img.width}x${img.height}`, `${f.canvas.w}x${f.canvas.h}`, f.path);
      assert.ok(Buffer.from(img.pixels).equals(Buffer.from(f.canvas.px)), `${f.path} desatualizado: rode node tools/build-atlas.mjs`);
    } else {
      assert.ok(old.equals(f.bytes), `${f.path} desatualizado: rode node tools/build-atlas.mjs`);
    }
  }
});

test("UI images have the sizes the screens use", () => {
  const sizes = { background: [858, 341], duskmoor_logo: [121, 105], duskmoor_lettering: [121, 45] };
  for (const [n, [w, h]] of Object.entries(sizes)) {
    const img = decodePng(read(`assets/ui/login/${n}.png`));
    assert.deepEqual([img.width, img.height], [w, h], n);
  }
});

test("two runs give identical bytes", () => {
  const a = buildAll().files, b = buildAll().files;
  a.forEach((f, i) => assert.ok(f.bytes.equals(b[i].bytes), f.path));
  assert.equal(mapText(generateWorld()), mapText(generateWorld()));
});

test("the map and its compiled twin are up to date", () => {
  assert.ok(read("src/maps/dovoduder.json").equals(Buffer.from(mapText(generateWorld()))), "mapa desatualizado: rode node tools/build-map.mjs");
  assert.notEqual(twinIsFresh(root, path.join(root, "src/maps/dovoduder.json")), "stale", ".smap desatualizado: rode node tools/build-map.mjs");
});

test("the twin check reads compiled maps and refuses one that no longer matches", async () => {
  const fs = await import("node:fs");
  const os = await import("node:os");
  const zlib = await import("node:zlib");
  const crypto = await import("node:crypto");
  const { decodeSmap } = await import("../lib/mapc.mjs");
  const wrap = (payload) => {
    const head = Buffer.alloc(12);
    head.write("DMMP", 0, "ascii"); head.writeUInt16LE(1, 4); head.writeUInt32LE(payload.length, 8);
    const body = Buffer.concat([head, zlib.deflateRawSync(payload)]);
    return Buffer.concat([body, crypto.createHash("sha256").update(body).digest()]);
  };
  // the two payloads the format quotes: an object, and a floor list
  assert.deepEqual(decodeSmap(wrap(Buffer.from([1, 1, 0x61, 8, 1, 0, 7, 2, 3, 1, 4, 1]))), { a: [1, -2] });
  assert.deepEqual(decodeSmap(wrap(Buffer.from([2, 1, 0x7a, 1, 0x67, 9, 1, 1, 0, 3, 7, 2, 0x14, 0x18, 1, 1, 0, 2, 2, 2]))),
    [{ z: 7, tiles: [{ x: 12, y: 10, ground: "g" }, { x: 13, y: 10, groundVariant: 2 }] }]);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "twin-"));
  const json = path.join(dir, "m.json");
  fs.writeFileSync(json, JSON.stringify({ a: [1, -2] }));
  fs.writeFileSync(path.join(dir, "m.smap"), wrap(Buffer.from([1, 1, 0x61, 8, 1, 0, 7, 2, 3, 1, 4, 1])));
  assert.equal(twinIsFresh(dir, json), "fresh");
  fs.writeFileSync(json, JSON.stringify({ a: [1, -3] }));
  assert.equal(twinIsFresh(dir, json), "stale");
  const bad = fs.readFileSync(path.join(dir, "m.smap")); bad[14] ^= 1;
  fs.writeFileSync(path.join(dir, "m.smap"), bad);
  assert.equal(twinIsFresh(dir, json), "stale");
  fs.rmSync(dir, { recursive: true });
});
