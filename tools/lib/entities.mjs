// The entity document shipped with the world: the authors' names and looks.
import { CREATURE_LABELS, CREATURE_LOOKS } from "./names.mjs";
import { KINDS } from "./art/creatures.mjs";

export function buildEntities() {
  const entities = {
    "ground:grass": { label: "Grama", description: "Grama baixa do pântano, úmida de orvalho." },
    "wall:stone": { label: "Parede de pedra", description: "Blocos de pedra assentados com argamassa antiga." },
    "item:torch-lit": { label: "Tocha", description: "Uma tocha acesa; a chama estala e aquece.", light: { intensity: 6, color: 0xffb020 } },
  };
  for (const kind of Object.keys(KINDS)) {
    if (kind === "hero_knight") continue;
    const e = { label: CREATURE_LABELS[kind] };
    if (CREATURE_LOOKS[kind]) e.description = CREATURE_LOOKS[kind];
    entities[`creature:${kind}`] = e;
  }
  return { format: "duskmoor.entities", version: 1, entities };
}
