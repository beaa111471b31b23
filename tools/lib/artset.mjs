// The collection of generated art: sprites (name → canvas), item appearances
// and outfits, kept in insertion order so packing is stable.
import { Canvas } from "./canvas.mjs";

export class ArtSet {
  constructor() {
    this.sprites = new Map();
    this.items = new Map();
    this.outfits = new Map();
  }

  sprite(name, canvas) {
    if (!(canvas instanceof Canvas)) throw new Error(`sprite ${name}: canvas esperado`);
    if (this.sprites.has(name)) throw new Error(`sprite duplicada: ${name}`);
    this.sprites.set(name, canvas);
    return name;
  }

  has(name) { return this.sprites.has(name); }

  /** An item appearance; sprites must already exist. */
  item(id, appearance) {
    if (this.items.has(id)) throw new Error(`item duplicado: ${id}`);
    for (const s of appearance.sprites) if (!this.sprites.has(s)) throw new Error(`item ${id}: sprite ${s} não existe`);
    this.items.set(id, appearance);
    return id;
  }

  /** Animated item: frames are registered as sprites named `${base}_${i}` when given canvases. */
  animation(id, frames, frameMs) {
    const names = frames.map((f, i) => (typeof f === "string" ? f : this.sprite(`${id}${frames.length > 1 || true ? "" : ""}_${i + 1}`, f)));
    return this.item(id, { sprites: names, phases: names.length, frameMs });
  }

  outfit(name, appearance) {
    if (this.outfits.has(name)) throw new Error(`outfit duplicado: ${name}`);
    const all = [...appearance.sprites, ...(appearance.dead || [])];
    for (const s of all) if (!this.sprites.has(s)) throw new Error(`outfit ${name}: sprite ${s} não existe`);
    this.outfits.set(name, appearance);
    return name;
  }
}
