// Draws the front end's own pictures into frontend/public: the logo, the Play banner's
// background and one pixel-art icon per cosmetic of the catalogue. Deterministic: running it
// again gives the same bytes.
//   node tools/make-frontend-images.mjs
import { mkdirSync, readFileSync, writeFileSync, readdirSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { deflateSync } from "node:zlib";

const root = join(dirname(fileURLToPath(import.meta.url)), "..");
const frontend = join(root, "frontend");
const publicDir = join(frontend, "public");
const require = createRequire(join(frontend, "package.json"));
const jpeg = require("jpeg-js");

// ---- PNG ---------------------------------------------------------------------------------

const CRC_TABLE = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const out = Buffer.alloc(12 + data.length);
  out.writeUInt32BE(data.length, 0);
  out.write(type, 4, "ascii");
  data.copy(out, 8);
  out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
  return out;
}

function encodePng(width, height, rgba) {
  const raw = Buffer.alloc((width * 4 + 1) * height);
  for (let y = 0; y < height; y++) {
    raw[y * (width * 4 + 1)] = 0;
    rgba.copy(raw, y * (width * 4 + 1) + 1, y * width * 4, (y + 1) * width * 4);
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 8; // bit depth
  ihdr[9] = 6; // RGBA
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", ihdr),
    chunk("IDAT", deflateSync(raw, { level: 9 })),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

// ---- helpers -----------------------------------------------------------------------------

function hash(text) {
  let h = 2166136261;
  for (const ch of text) {
    h ^= ch.codePointAt(0);
    h = Math.imul(h, 16777619) >>> 0;
  }
  return h;
}

function rng(seed) {
  let s = seed || 1;
  return () => {
    s ^= s << 13;
    s ^= s >>> 17;
    s ^= s << 5;
    return ((s >>> 0) % 100000) / 100000;
  };
}

function hsl(h, s, l) {
  const a = s * Math.min(l, 1 - l);
  const f = (n) => {
    const k = (n + h / 30) % 12;
    return Math.round(255 * (l - a * Math.max(-1, Math.min(k - 3, 9 - k, 1))));
  };
  return [f(0), f(8), f(4)];
}

// ---- cosmetic icons ----------------------------------------------------------------------

// 16 x 16 masks: "#" body, "o" shade, "*" highlight, "e" eye/detail.
const SHAPES = {
  wings: [
    "................",
    ".##..........##.",
    ".###........###.",
    "..####....####..",
    ".#####o..o#####.",
    ".######oo######.",
    "..#####**#####..",
    "...####**####...",
    "..#####oo#####..",
    ".#####o..o#####.",
    ".####......####.",
    "..##........##..",
    "................",
    "................",
    "................",
    "................",
  ],
  bodywear: [
    "................",
    "......####......",
    ".....#....#.....",
    "...##########...",
    "..#**########...",
    "..#*#########o..",
    "..###oooooo##o..",
    "..###o*ee*o##o..",
    "..###oooooo##o..",
    "..###########o..",
    "..###########o..",
    "..###########o..",
    "...#########oo..",
    "....oooooooooo..",
    "................",
    "................",
  ],
  hat: [
    "................",
    "................",
    "................",
    "......####......",
    ".....#**###.....",
    ".....#*####.....",
    "....########....",
    "....########....",
    "....eeeeeeee....",
    "....########....",
    "..############..",
    ".##############.",
    "..oooooooooooo..",
    "................",
    "................",
    "................",
  ],
  cape: [
    "................",
    "....########....",
    "....#*####e#....",
    "...##*######o...",
    "...##*######o...",
    "..###*#######o..",
    "..###*#######o..",
    "..###########o..",
    ".#####eee#####o.",
    ".#####e#e#####o.",
    ".#####eee#####o.",
    ".#############o.",
    "##############oo",
    "#o#o#o#o#o#o#o#o",
    "................",
    "................",
  ],
  watch: [
    "......####......",
    "......####......",
    "......oooo......",
    "....########....",
    "...#**######o...",
    "..#*###e####oo..",
    "..#####e####oo..",
    "..#####eeee#oo..",
    "..##########oo..",
    "..##########oo..",
    "...########oo...",
    "....oooooooo....",
    "......oooo......",
    "......####......",
    "......####......",
    "................",
  ],
  z_pet: [
    "................",
    "................",
    "...##......##...",
    "...###....###...",
    "...##########...",
    "..#**#########..",
    "..#*##e####e##..",
    "..###ee####ee#..",
    "..############..",
    "..#####oo#####..",
    "...##########...",
    "...##########...",
    "..###o####o###..",
    "..##.o#..#o.##..",
    "................",
    "................",
  ],
};

function drawIcon(key, category, size) {
  const mask = SHAPES[category];
  const h = hash(key);
  const random = rng(h);
  const hue = h % 360;
  const body = hsl(hue, 0.65, 0.55);
  const shade = hsl(hue, 0.6, 0.35);
  const light = hsl((hue + 20) % 360, 0.8, 0.78);
  const detail = hsl((hue + 180) % 360, 0.7, 0.6);
  // A few body pixels swapped for a second tone, so icons of one category differ in pattern too.
  const speckle = hsl((hue + 90) % 360, 0.55, 0.5);
  const grid = mask.map((row) => [...row].map((c) => (c === "#" && random() < 0.12 ? "s" : c)));
  const cell = size / 16;
  const out = Buffer.alloc(size * size * 4);
  for (let y = 0; y < size; y++) {
    for (let x = 0; x < size; x++) {
      const c = grid[Math.floor(y / cell)][Math.floor(x / cell)];
      const colour = { "#": body, o: shade, "*": light, e: detail, s: speckle }[c];
      if (!colour) continue;
      const i = (y * size + x) * 4;
      out[i] = colour[0];
      out[i + 1] = colour[1];
      out[i + 2] = colour[2];
      out[i + 3] = 255;
    }
  }
  return encodePng(size, size, out);
}

function catalogue() {
  const source = readFileSync(join(frontend, "src", "catalog", "cosmetics.ts"), "utf8");
  const items = [];
  let category = null;
  for (const line of source.split("\n")) {
    const run = line.match(/^\s*\["(\w+)", \[$/);
    if (run) category = run[1];
    const item = line.match(/^\s*\["((?:cosmetic|quorin)_[a-z0-9_]+)", /);
    if (item && category) items.push({ key: item[1], category });
  }
  return items;
}

// ---- logo and banner ---------------------------------------------------------------------

const LOGO = [
  "................",
  "................",
  "..##........##..",
  "..#*#......#*#..",
  "..#*#......#*#..",
  "...#*#....#*#...",
  "...#*#....#*#...",
  "....#*#..#*#....",
  "....#*#..#*#....",
  ".....#*##*#.....",
  ".....#*##*#.....",
  "......#**#......",
  "......####......",
  ".......##.......",
  "................",
  "................",
];

function drawLogo() {
  const size = 256;
  const out = Buffer.alloc(size * size * 4);
  const accent = [0x7c, 0xf5, 0xa8];
  const light = [0xd8, 0xff, 0xe6];
  for (let y = 0; y < size; y++) {
    for (let x = 0; x < size; x++) {
      const i = (y * size + x) * 4;
      const c = LOGO[y >> 4][x >> 4];
      // A dark rounded tile behind the mark.
      const dx = Math.max(Math.abs(x - 127.5) - 96, 0);
      const dy = Math.max(Math.abs(y - 127.5) - 96, 0);
      const inside = dx * dx + dy * dy <= 32 * 32;
      let colour = null;
      if (c === "#") colour = accent;
      else if (c === "*") colour = light;
      else if (inside) colour = [0x0b, 0x14, 0x13];
      if (!colour) continue;
      out[i] = colour[0];
      out[i + 1] = colour[1];
      out[i + 2] = colour[2];
      out[i + 3] = 255;
    }
  }
  return encodePng(size, size, out);
}

function drawHero() {
  const width = 1344;
  const height = 703;
  const block = 16;
  const random = rng(0x5eed);
  const data = Buffer.alloc(width * height * 4);
  // Blocky hills: three ridges of columns, night sky with a few stars.
  const cols = Math.ceil(width / block);
  const ridges = [0.52, 0.64, 0.78].map((base, r) => {
    const heights = [];
    let level = base * height;
    for (let c = 0; c < cols; c++) {
      level += (random() - 0.5) * block * (2 - r * 0.5);
      level = Math.max(height * (base - 0.12), Math.min(height * (base + 0.1), level));
      heights.push(Math.round(level / block) * block);
    }
    return heights;
  });
  const stars = new Set();
  for (let s = 0; s < 90; s++) stars.add(`${Math.floor(random() * cols)},${Math.floor(random() * 24)}`);
  const tones = [
    [22, 48, 40],
    [16, 36, 31],
    [10, 24, 21],
  ];
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const c = Math.floor(x / block);
      const by = Math.floor(y / block);
      const t = y / height;
      let colour = [Math.round(8 + 14 * t), Math.round(14 + 30 * t), Math.round(18 + 22 * t)];
      if (stars.has(`${c},${by}`) && x % block < 4 && y % block < 4) colour = [190, 240, 215];
      for (let r = 0; r < 3; r++) {
        if (y >= ridges[r][c]) {
          const top = y - ridges[r][c] < block;
          colour = top ? [60 - r * 14, 190 - r * 45, 120 - r * 30] : tones[r];
          if (!top && ((c * 7 + by * 3 + r) % 11 === 0)) colour = colour.map((v) => v + 10);
        }
      }
      const i = (y * width + x) * 4;
      data[i] = colour[0];
      data[i + 1] = colour[1];
      data[i + 2] = colour[2];
      data[i + 3] = 255;
    }
  }
  return jpeg.encode({ data, width, height }, 85).data;
}

// ---- main --------------------------------------------------------------------------------

const items = catalogue();
if (items.length !== 194) throw new Error(`the catalogue lists ${items.length} items, expected 194`);

const iconsDir = join(publicDir, "cosmetics", "icons");
rmSync(iconsDir, { recursive: true, force: true });
mkdirSync(iconsDir, { recursive: true });

// 89 icons of 64, 49 of 128 and 56 of 256 pixels a side, in catalogue order.
const sizeOf = (index) => (index < 89 ? 64 : index < 89 + 49 ? 128 : 256);
items.forEach((item, index) => {
  writeFileSync(join(iconsDir, `${item.key}.png`), drawIcon(item.key, item.category, sizeOf(index)));
});
writeFileSync(join(publicDir, "logo.png"), drawLogo());
writeFileSync(join(publicDir, "hero-bg.jpg"), drawHero());
console.log(`wrote ${readdirSync(iconsDir).length} icons, logo.png and hero-bg.jpg into ${publicDir}`);
