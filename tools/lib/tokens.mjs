// Token dictionary of the art names: token → Portuguese word. An empty word
// marks a prefix that names nothing. The consistency check makes sure every
// token of every art name and catalog key is here.
export const TOKENS = {
  // prefixes of the pack names
  td: "", pack: "", world: "", items: "", monsters: "", portraits: "", portrait: "", interface: "", fx: "", tiny: "", dungeon: "", item: "",
  // orientations
  h: "horizontal", v: "vertical", n: "norte", s: "sul", e: "leste", w: "oeste", ne: "nordeste", nw: "noroeste", se: "sudeste", sw: "sudoeste",
  up: "sobe", down: "desce", left: "esquerda", right: "direita",
  cnw: "canto noroeste", cne: "canto nordeste", csw: "canto sudoeste", cse: "canto sudeste",
  dnw: "diagonal noroeste", dne: "diagonal nordeste", dse: "diagonal sudeste", dsw: "diagonal sudoeste",
  // grounds and liquids
  floor: "Chão", ground: "Chão", grass: "grama", dirt: "terra", sand: "areia", gravel: "cascalho", stone: "pedra", cobble: "calçamento",
  cobblestone: "calçamento", wood: "madeira", carpet: "tapete", cave: "caverna", snow: "neve", mud: "lama", roof: "telhado", slate: "ardósia",
  tile: "lajota", marble: "mármore", sewer: "esgoto", crypt: "cripta", path: "trilha", water: "Água", murky: "Água turva", lava: "lava",
  acid: "ácido", swamp: "pântano", pit: "Poço", edge: "borda", bank: "margem", shore: "beira", eave: "beiral", hole: "buraco",
  drain: "bueiro", trapdoor: "alçapão", closed: "fechado", open: "aberto", stair: "escada", stairs: "escada", ladder: "escada de mão",
  font: "Fonte", auto: "automático", tuft: "tufo",
  // walls and doors
  wall: "Parede", door: "Porta", gate: "Portão", brick: "tijolo", hedge: "cerca viva", fence: "cerca", pillar: "coluna", iron: "ferro",
  decoration: "enfeite", pressure: "pressão", plate: "placa",
  // scenery
  tree: "árvore", oak: "carvalho", pine: "pinheiro", dead: "morto", bush: "arbusto", flowers: "flores", mushroom: "cogumelo",
  rocks: "pedras", small: "pequeno", bones: "ossos", web: "teia", chest: "baú", crate: "caixote", barrel: "barril", table: "mesa",
  chair: "cadeira", bed: "cama", bookshelf: "estante", statue: "estátua", sign: "placa", tombstone: "lápide", well: "poço d'água",
  anvil: "bigorna", altar: "altar", fountain: "fonte", cauldron: "caldeirão", banner: "estandarte", pot: "vaso", sack: "saco",
  log: "tora", pile: "pilha", campfire: "fogueira", torch: "tocha", candle: "vela", candles: "velas", lit: "acesa", field: "campo",
  fire: "fogo", poison: "veneno", energy: "energia", temple: "templo", spot: "ponto", portal: "portal", city: "cidade",
  magic: "magia", teleport: "teleporte", rope: "corda", blood: "sangue", tint: "tingível",
  // items
  weapon: "arma", dagger: "adaga", short: "curta", sword: "espada", hand: "mão", axe: "machado", war: "guerra", hammer: "martelo",
  club: "clava", mace: "maça", quarterstaff: "bastão", bow: "arco", staff: "cajado", wand: "varinha", shield: "escudo",
  leather: "couro", steel: "aço", helm: "elmo", pant: "calça", boot: "bota", glove: "luva", amulet: "amuleto", ring: "anel",
  silver: "prata", gold: "ouro", copper: "cobre", potion: "poção", gem: "gema", sapphire: "safira", amethyst: "ametista", jade: "jade",
  garnet: "granada", ruby: "rubi", topaz: "topázio", emerald: "esmeralda", crystal: "cristal", full: "cheio", empty: "vazio",
  coins: "moedas", bolt: "raio", key: "chave", scroll: "pergaminho", book: "livro", bone: "osso", meat: "carne", bread: "pão",
  apple: "maçã", arrow: "flecha", fang: "presa", skull: "caveira", heart: "coração", ore: "minério", feather: "pena", armor: "armadura",
  berry: "frutinhas", pink: "rosa",
  // colours
  red: "vermelho", blue: "azul", green: "verde", purple: "roxo", yellow: "amarelo", dark: "escuro",
  // effects
  fireball: "bola de fogo", fireburn: "queimadura", fireimpact: "impacto de fogo", firespark: "faísca de fogo",
  iceball: "bola de gelo", iceburn: "geada", iceimpact: "impacto de gelo", icespark: "faísca de gelo",
  acidball: "bola de ácido", acidburn: "corrosão", acidimpact: "impacto de ácido", acidspark: "faísca de ácido",
  voidball: "bola do vazio", voidburn: "chama do vazio", voidimpact: "impacto do vazio", voidspark: "faísca do vazio",
  lightning: "relâmpago", zap: "choque", sparkle: "brilho", rain: "chuva", smoke: "fumaça", bubble: "bolha", drip: "gota",
  bash: "pancada", cut: "corte", pierce: "estocada", swing: "golpe", slash: "talho", effect: "efeito",
  // interface
  option: "opção", blank: "vazia", press: "pressionada", half: "metade", life: "vida", mana: "mana", orb: "orbe", slot: "espaço",
  cursor: "cursor", target: "alvo",
  // creatures
  rat: "rato", spider: "aranha", bat: "morcego", wolf: "lobo", goblin: "goblin", skeleton: "esqueleto", giant: "gigante", king: "rei",
  angel: "anjo", archer: "arqueiro", beholder: "olho flutuante", berserker: "berserker", cat: "gato", centaur: "centauro",
  cleric: "clérigo", demon: "demônio", dragon: "dragão", druid: "druida", dwarf: "anão", fighter: "guerreiro", captain: "capitão",
  grunt: "brutamontes", mage: "mago", griffin: "grifo", hobbit: "pequenino", horse: "cavalo", knight: "cavaleiro",
  mercenary: "mercenário", merchant: "mercador", minotaur: "minotauro", minstrel: "menestrel", necromancer: "necromante",
  paladin: "paladino", pixie: "fada", queen: "rainha", rogue: "ladino", satyr: "sátiro", snake: "cobra", troll: "troll",
  unicorn: "unicórnio", vampire: "vampiro", villager: "aldeão", f: "feminino", m: "masculino", witch: "bruxa", wizard: "mago",
  yeti: "yeti", beetle: "besouro", flies: "moscas", moth: "mariposa", slime: "gosma", jelly: "geleia", plant: "planta",
  treant: "ente", zombie: "zumbi", ghost: "fantasma", mummy: "múmia", lich: "lich", wraith: "espectro", banshee: "banshee",
  golem: "golem", gargoyle: "gárgula", elemental: "elemental", earth: "terra", air: "ar", warrior: "guerreiro",
  scarecrow: "espantalho", mimic: "mímico", living: "viva", hero: "herói", monster: "monstro",
};
