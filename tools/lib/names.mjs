// Portuguese names of the creature kinds.
export const CREATURE_LABELS = {
  rat: "Rato", spider: "Aranha", bat: "Morcego", wolf: "Lobo", goblin: "Goblin", skeleton: "Esqueleto",
  giant_spider: "Aranha Gigante", rat_king: "Rato Rei",
  angel: "Anjo", archer: "Arqueiro", beholder: "Olho Flutuante", berserker: "Berserker", cat: "Gato", centaur: "Centauro",
  cleric: "Clérigo", demon: "Demônio", dragon: "Dragão", druid: "Druida", dwarf: "Anão", fighter: "Guerreiro", giant: "Gigante",
  goblin_captain: "Capitão Goblin", goblin_grunt: "Goblin Brutamontes", goblin_mage: "Goblin Mago", griffin: "Grifo", hobbit: "Pequenino",
  horse: "Cavalo", king: "Rei", knight: "Cavaleiro Negro", mercenary: "Mercenário", merchant: "Mercador", minotaur: "Minotauro",
  minstrel: "Menestrel", necromancer: "Necromante", paladin: "Paladino", pixie: "Fada", queen: "Rainha", rogue: "Ladino", satyr: "Sátiro",
  snake: "Cobra", troll: "Troll", unicorn: "Unicórnio", vampire: "Vampiro", villager_f: "Aldeã", villager_m: "Aldeão", witch: "Bruxa",
  wizard: "Mago", yeti: "Yeti", beetle: "Besouro", flies: "Enxame de moscas", moth: "Mariposa", slime: "Gosma", jelly: "Geleia",
  plant: "Planta Carnívora", treant: "Ente", zombie: "Zumbi", ghost: "Fantasma", mummy: "Múmia", lich: "Lich", wraith: "Espectro",
  banshee: "Banshee", golem: "Golem", gargoyle: "Gárgula", fire_elemental: "Elemental de Fogo", water_elemental: "Elemental da Água",
  earth_elemental: "Elemental da Terra", air_elemental: "Elemental do Ar", skeleton_mage: "Esqueleto Mago",
  skeleton_warrior: "Esqueleto Guerreiro", scarecrow: "Espantalho", mimic: "Mímico", living_armor: "Armadura Viva",
};

export const CREATURE_LOOKS = {
  rat: "Um rato de esgoto, magro e atrevido.",
  spider: "Uma aranha do tamanho de um punho, de patas peludas.",
  bat: "Um morcego de asas membranosas que guincha no escuro.",
  wolf: "Um lobo cinzento de olhos amarelos.",
  goblin: "Um goblin de orelhas pontudas e adaga enferrujada.",
  skeleton: "Ossos velhos que se recusam a descansar.",
  giant_spider: "Uma aranha enorme; o veneno escorre das presas.",
  rat_king: "O rei dos esgotos, coroado e furioso. Protegido pelo Escudo da Colmeia.",
};
