// The one palette of the world art: ramps from dark to light. Every generator
// picks from here, which keeps grounds, creatures and items in one key: cool
// shadows, muted earth, and saturated colour saved for fire, blood and magic.

export const INK = "#120d10";       // outlines
export const SHADOW = "#0a070a";

export const RAMPS = {
  grass: ["#1c3322", "#27482b", "#355f31", "#4a7a38", "#6a9846", "#8fb45c"],
  leaf: ["#132619", "#1d3a22", "#2a502b", "#3b6b34", "#558a43", "#79a85a"],
  pine: ["#0f211c", "#173328", "#214735", "#2e5e43"],
  dirt: ["#2e1f16", "#46301f", "#5f422b", "#7a583a", "#96714c", "#b08a62"],
  sand: ["#7a6444", "#97805a", "#b39c71", "#cbb78b", "#ddcea6"],
  gravel: ["#3b3836", "#55504b", "#6f6962", "#8b847b", "#a79f94"],
  stone: ["#1c1b21", "#2b2a31", "#3d3b44", "#524f59", "#6b6771", "#8a858d", "#aaa4aa"],
  cobble: ["#242022", "#332d2c", "#4d4541", "#675c55", "#7f736a", "#9b8f84"],
  wood: ["#26170f", "#3d2515", "#58361e", "#744929", "#925f36", "#ae7a4a"],
  carpet: ["#2c070c", "#4d0d14", "#73161c", "#9a2426", "#bf3d32"],
  cave: ["#15120f", "#221d18", "#312a22", "#43392e", "#574b3c"],
  snow: ["#6f7f99", "#93a4bb", "#b6c4d6", "#d6e0ea", "#f0f5f9"],
  mud: ["#221a12", "#33271a", "#463624", "#5a4630"],
  roof: ["#2e0f0c", "#4a1a13", "#68281a", "#873a22", "#a4522e"],
  roofSlate: ["#1a1d26", "#272c38", "#363d4c", "#485164"],
  water: ["#0b1a30", "#12284a", "#1a3d66", "#245684", "#3474a0", "#5b98bd", "#a6d2e4"],
  lava: ["#2a0705", "#5e1007", "#9c260a", "#d8480f", "#f5821f", "#ffc04a", "#fff0a0"],
  murky: ["#121309", "#1c1f10", "#282c16", "#343a1c", "#444b24", "#5e6532", "#8a9050"],
  acid: ["#0f1f0c", "#1a330f", "#284f14", "#3d7019", "#5e9a24", "#98cc48", "#d4f090"],
  marble: ["#565660", "#74737d", "#94929b", "#b6b3ba", "#d4d1d5"],
  sewer: ["#1a1e1a", "#272d26", "#363f34", "#4a5546"],
  crypt: ["#1a1620", "#262030", "#352d42", "#473d56", "#5d5270"],
  blood: ["#2a0306", "#52060b", "#7d0a12", "#a8141a", "#cf3328"],
  gold: ["#4a2d0c", "#7a5214", "#b07e22", "#dcae3c", "#f6dc78"],
  silver: ["#3a3e48", "#5c626e", "#8790a0", "#b4bcc8", "#e4e9ef"],
  iron: ["#22252c", "#363b45", "#525a66", "#737d8a", "#9aa4b0"],
  skin: ["#4a2a1a", "#7a4a30", "#a66e4c", "#cf9a72", "#ebc49c"],
  bone: ["#4e483f", "#7a7264", "#a89d8a", "#d1c7b2", "#f0e9da"],
  red: ["#33070b", "#5e0d14", "#8c1820", "#b52a28", "#d8503c"],
  blue: ["#101a3a", "#1c2d5e", "#2b4788", "#4068b0", "#6a92d2"],
  green: ["#142814", "#204020", "#31602c", "#46813a"],
  purple: ["#1e1030", "#341c52", "#502c7a", "#7442a6", "#a06ad0", "#d0a8f0"],
  ice: ["#1c3a5c", "#2e6490", "#4c96c0", "#86c6e2", "#d2f0fa"],
  void: ["#0c0612", "#1e0c2c", "#3a1650", "#62267c", "#9a48b0"],
  yellow: ["#5a4208", "#8c6a10", "#c49a20", "#ecc840", "#fff088"],
  teal: ["#0c2a2a", "#14443f", "#1e6258", "#2e8a78"],
  brown: ["#2a1a10", "#44291a", "#603c26", "#7e5436", "#9c6e4a"],
  grey: ["#202024", "#34343a", "#4c4c54", "#68686e", "#8c8c92", "#b4b4b8"],
  white: ["#8890a0", "#aab2c0", "#cfd5de", "#eef1f5"],
  black: ["#0c0b10", "#18161e", "#25222c", "#34303c"],
  orange: ["#4a1e08", "#7c3410", "#b0521a", "#dc7a2a", "#f4a850"],
  pink: ["#4a1a2a", "#7a2e46", "#b04c6a", "#d8789a", "#f4aac4"],
};

/** Colour at a fractional position of a ramp (0 = darkest). */
export function ramp(name, t) {
  const r = RAMPS[name];
  if (!r) throw new Error(`rampa desconhecida: ${name}`);
  const i = Math.max(0, Math.min(r.length - 1, Math.round(t * (r.length - 1))));
  return r[i];
}

export function tone(name, i) {
  const r = RAMPS[name];
  if (!r) throw new Error(`rampa desconhecida: ${name}`);
  return r[Math.max(0, Math.min(r.length - 1, i))];
}
