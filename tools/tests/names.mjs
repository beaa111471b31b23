// Every art name and catalog key that the rules and the views quote. The
// checks below make sure each one exists in what the tools ship.

export const QUOTED_ART = [
  "td_monsters_knight",
  "td_world_floor_grass_a", "td_world_floor_water_edge_a", "td_world_wall_stone_h_a", "td_world_wall_stone_stair_up",
  "td_world_blood_a", "td_world_blood_b", "td_world_blood_c", "td_world_blood_d",
  "td_items_sack_tint", "td_items_coins_gold", "td_items_bolt", "td_items_crystal_empty", "td_items_crystal_full",
  "td_items_gem_amethyst", "td_items_gem_garnet", "td_items_gem_jade", "td_items_gem_ruby", "td_items_gem_sapphire",
  "td_items_potion_red", "td_items_potion_blue",
  "td_items_amulet_silver", "td_items_leather_helm", "td_items_leather_glove", "td_items_weapon_dagger", "td_items_leather_chest",
  "td_items_shield_wood", "td_items_ring_silver", "td_items_leather_pant", "td_items_leather_boot", "td_items_steel_chest", "td_items_weapon_sword",
  "td_interface_option_blank", "td_interface_option_blank_press", "td_interface_option_magic",
  "tiny_dungeon_fx_slash_1", "tiny_dungeon_fx_slash2_1", "tiny_dungeon_fx_sparkle_1", "tiny_dungeon_fx_sparkle_2", "tiny_dungeon_fx_sparkle_3",
  "tiny_dungeon_fx_fireimpact_1", "tiny_dungeon_fx_fireburn_1", "tiny_dungeon_fx_fireball", "tiny_dungeon_fx_zap_1",
  "tiny_dungeon_fx_iceimpact_1", "tiny_dungeon_fx_voidspark_1",
];

/** The sprite of every item base: the atlas pattern the item rules follow. */
export const BASE_SPRITES = {
  dagger: "td_items_weapon_dagger", short_sword: "td_items_weapon_short_sword", sword: "td_items_weapon_sword",
  hand_axe: "td_items_weapon_hand_axe", war_hammer: "td_items_weapon_war_hammer", club: "td_items_weapon_club",
  mace: "td_items_weapon_mace", quarterstaff: "td_items_weapon_quarterstaff", wooden_shield: "td_items_shield_wood",
  steel_shield: "td_items_shield_steel", leather_helmet: "td_items_leather_helm", steel_helmet: "td_items_steel_helm",
  leather_armor: "td_items_leather_chest", steel_armor: "td_items_steel_chest", leather_legs: "td_items_leather_pant",
  steel_legs: "td_items_steel_pant", leather_boots: "td_items_leather_boot", steel_boots: "td_items_steel_boot",
  leather_gloves: "td_items_leather_glove", steel_gloves: "td_items_steel_glove", silver_amulet: "td_items_amulet_silver",
  gold_amulet: "td_items_amulet_gold", silver_ring: "td_items_ring_silver", gold_ring: "td_items_ring_gold",
  rope: "td_items_rope", gold: "td_items_coins_gold",
};

export const FX_FAMILIES = ["fire", "ice", "acid", "void"];
export const FX_SINGLE = ["lightning", "zap", "sparkle", "rain", "smoke", "poison", "bubble", "drip", "bash", "cut", "pierce", "swing", "slash", "slash2"];
export const DIRECTIONS = ["n", "ne", "e", "se", "s", "sw", "w", "nw"];
export const PORTRAIT_CLASSES = ["fighter", "archer", "cleric", "druid", "mercenary", "paladin", "rogue", "witch", "wizard", "berserker"];

export const DOODAD_RULE_KEYS = ["bush", "grass-tuft", "flowers", "bones", "mushroom", "small-rocks", "chair", "web", "rocks", "chest", "crate", "barrel",
  "table", "bed", "bookshelf", "statue", "sign", "tombstone", "campfire", "torch-lit", "candle-lit", "pack-full-item-rope"];

export const TRANSITION_GROUND_BASE = {
  "stairs-up": "stone", "stairs-down": "stone", hole: "dirt",
  "pack-floor-dirt-hole": "pack-floor-dirt-a", "pack-floor-dirt-hole-hole-down": "pack-floor-dirt-a", "pack-floor-pit": "pack-floor-dirt-a",
  "pack-floor-dirt-pit-edge": "pack-floor-dirt-a", "pack-floor-dirt-pit-edge-2": "pack-floor-dirt-a",
  "pack-floor-cobble-drain": "pack-floor-cobble-a", "pack-trapdoor-closed": "pack-floor-wood-a",
  "pack-wall-stone-stair-up": "stone", "pack-wall-stone-stair-down": "stone", "pack-wall-stone-stair-up-stairs-up": "stone",
  "pack-wall-stone-stair-down-stairs-down": "stone", "pack-wall-crypt-stair-up": "stone", "pack-wall-crypt-stair-up-stairs-up": "stone",
  "pack-wall-cave-stair-up": "cave", "pack-wall-cave-stair-down": "cave", "pack-wall-cave-stair-up-stairs-up": "cave", "pack-wall-cave-stair-down-stairs-down": "cave",
};

export const SEMANTIC_GROUNDS = ["grass", "dirt", "sand", "gravel", "stone", "cobblestone", "wood", "carpet", "cave", "snow", "roof", "water", "lava", "acid", "stairs-up", "stairs-down", "hole"];

export const OTHER_KEYS = ["city-temple", "city-portal", "pack-door-wood-h", "fire-field", "poison-field", "energy-field", "pack-full-world-magic_b", "pack-auto-roof-eave-s"];

export const RULE_KINDS = ["rat", "spider", "bat", "wolf", "goblin", "skeleton", "giant_spider", "rat_king"];
export const RED_KINDS = ["angel", "archer", "beholder", "berserker", "cat", "centaur", "cleric", "demon", "dragon", "druid", "dwarf", "fighter", "giant",
  "goblin_captain", "goblin_grunt", "goblin_mage", "griffin", "hobbit", "horse", "king", "knight", "mercenary", "merchant", "minotaur", "minstrel",
  "necromancer", "paladin", "pixie", "queen", "rogue", "satyr", "snake", "troll", "unicorn", "vampire", "villager_f", "villager_m", "witch", "wizard", "yeti"];
export const GREEN_KINDS = ["beetle", "flies", "moth", "slime", "jelly", "plant", "treant"];
