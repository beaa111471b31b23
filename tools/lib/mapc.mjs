// The compiled twin of the map (".smap"): finding the compiler, running it,
// and telling whether a twin on disk still says what the JSON says. The
// reader here is independent of the compiler, so a stale or damaged twin is
// caught whoever wrote it.
import fs from "node:fs";
import path from "node:path";
import zlib from "node:zlib";
import crypto from "node:crypto";
import { execFileSync } from "node:child_process";

export function findMapc(root) {
  const env = process.env.DUSKMOOR_MAPC;
  let builds = [];
  try { builds = fs.readdirSync(root).filter((d) => /^build/.test(d)).sort().map((d) => `${d}/tools/mapc/mapc`); } catch { /* none */ }
  const candidates = [env, "build/tools/mapc/mapc", ...builds].filter(Boolean).map((p) => path.resolve(root, p));
  return candidates.find((p) => { try { return fs.statSync(p).isFile(); } catch { return false; } }) || null;
}

export function twinPath(jsonPath) { return jsonPath.replace(/\.[^./]+$/, "") + ".smap"; }

export function compileTwin(mapc, jsonPath) {
  const out = twinPath(jsonPath);
  execFileSync(mapc, ["compile", jsonPath, out], { stdio: "inherit" });
  return out;
}

function readVarint(b, p) {
  let v = 0n, shift = 0n;
  for (let i = 0; i < 10; i++) {
    const byte = b[p.i++];
    if (byte === undefined) throw new Error("truncado");
    v |= BigInt(byte & 0x7f) << shift;
    if (!(byte & 0x80)) return v;
    shift += 7n;
  }
  throw new Error("varint inválido");
}

function num(v) { return v <= BigInt(Number.MAX_SAFE_INTEGER) ? Number(v) : v; }

/** Decodes a compiled map into a plain value (numbers as JS numbers). */
export function decodeSmap(bytes) {
  const b = Buffer.from(bytes);
  if (b.length < 44 || b.toString("ascii", 0, 4) !== "DMMP") throw new Error("não é um .smap");
  const digest = crypto.createHash("sha256").update(b.subarray(0, b.length - 32)).digest();
  if (!digest.equals(b.subarray(b.length - 32))) throw new Error("SHA-256 não confere");
  if (b.readUInt16LE(4) !== 1) throw new Error("versão");
  const size = b.readUInt32LE(8);
  const pl = zlib.inflateRawSync(b.subarray(12, b.length - 32));
  if (pl.length !== size) throw new Error("tamanho");
  const p = { i: 0 };
  const strings = [];
  const count = num(readVarint(pl, p));
  for (let i = 0; i < count; i++) { const n = num(readVarint(pl, p)); strings.push(pl.toString("utf8", p.i, p.i + n)); p.i += n; }
  const str = () => strings[num(readVarint(pl, p))];
  const members = (o) => { const n = num(readVarint(pl, p)); for (let i = 0; i < n; i++) { const k = str(); o[k] = value(); } return o; };
  const zig = (u) => { const n = Number(u); return (n >>> 1) ^ -(n & 1); };
  function value() {
    const tag = pl[p.i++];
    switch (tag) {
      case 0: return null;
      case 1: return false;
      case 2: return true;
      case 3: return num(readVarint(pl, p));
      case 4: return -1 - Number(readVarint(pl, p));
      case 5: { const v = pl.readDoubleLE(p.i); p.i += 8; return v; }
      case 6: return str();
      case 7: { const n = num(readVarint(pl, p)); const a = []; for (let i = 0; i < n; i++) a.push(value()); return a; }
      case 8: return members({});
      case 9: {
        const floors = [];
        const nf = num(readVarint(pl, p));
        for (let f = 0; f < nf; f++) {
          const floor = members({});
          const nt = num(readVarint(pl, p));
          const tiles = [];
          let px = 0, py = 0;
          for (let t = 0; t < nt; t++) {
            const dy = zig(readVarint(pl, p)), dx = zig(readVarint(pl, p));
            const flags = pl[p.i++];
            py += dy; px = dy === 0 ? px + dx : dx;
            const tile = { x: px, y: py };
            if (flags & 1) tile.ground = str();
            if (flags & 2) tile.groundVariant = num(readVarint(pl, p));
            if (flags & 4) { const n = num(readVarint(pl, p)); tile.items = []; for (let i = 0; i < n; i++) tile.items.push(value()); }
            if (flags & 8) members(tile);
            tiles.push(tile);
          }
          floor.tiles = tiles;
          floors.push(floor);
        }
        return floors;
      }
      default: throw new Error(`tag ${tag}`);
    }
  }
  const root = value();
  if (p.i !== pl.length) throw new Error("bytes sobrando");
  return root;
}

/** Key-sorted deep copy, so two values compare as the host's Value does. */
export function canonical(v) {
  if (Array.isArray(v)) return v.map(canonical);
  if (v && typeof v === "object") { const o = {}; for (const k of Object.keys(v).sort()) o[k] = canonical(v[k]); return o; }
  return v;
}

/** "absent", "fresh" or "stale" for the twin next to a JSON map. */
export function twinIsFresh(root, jsonPath) {
  const twin = twinPath(jsonPath);
  if (!fs.existsSync(twin)) return "absent";
  try {
    const a = JSON.stringify(canonical(decodeSmap(fs.readFileSync(twin))));
    const b = JSON.stringify(canonical(JSON.parse(fs.readFileSync(jsonPath, "utf8"))));
    return a === b ? "fresh" : "stale";
  } catch {
    return "stale";
  }
}
