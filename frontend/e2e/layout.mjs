// Looks at what the player sees rather than at the markup: the boxes of the wardrobe slots, the
// place of the panels, and the colours of the memory slider as drawn.
import { readFileSync } from "node:fs";
import jpeg from "jpeg-js";

export const SIZES = [
  { width: 1040, height: 640 },
  { width: 920, height: 580 },
];

// Runs `check` at each window size, returning to the first size after.
export async function atEverySize(page, check) {
  for (const size of SIZES) {
    await page.setViewportSize(size);
    await check(`${size.width}x${size.height}`);
  }
  await page.setViewportSize(SIZES[0]);
}

// Faults of the six wardrobe slots (see slot-faults.js).
const slotFaultsSource = readFileSync(new URL("./slot-faults.js", import.meta.url), "utf8");
export function slotFaults(page, minChars = 12) {
  return page.evaluate(`${slotFaultsSource}(${minChars})`);
}

// The top edges of the elements matched by `selectors`, rounded to the device pixel. A selector
// that matches nothing fails the check: two missing elements must not compare as unmoved.
export async function topsOf(page, selectors) {
  const tops = await page.evaluate(
    (selectors) => selectors.map((s) => document.querySelector(s)?.getBoundingClientRect().top ?? null),
    selectors,
  );
  const missing = selectors.filter((_, i) => tops[i] === null);
  if (missing.length > 0) throw new Error(`nothing on the page matches ${missing.join(", ")}`);
  return tops.map(Math.round);
}

// The colours on the page inside `clip`, as drawn.
export async function pixelsIn(page, clip) {
  const shot = await page.screenshot({ clip, type: "jpeg", quality: 100, animations: "disabled" });
  const image = jpeg.decode(shot, { useTArray: true });
  return (x, y) => {
    const i = (Math.round(y - clip.y) * image.width + Math.round(x - clip.x)) * 4;
    return [image.data[i], image.data[i + 1], image.data[i + 2]];
  };
}

export const near = (a, b, tolerance = 8) => a.every((v, i) => Math.abs(v - b[i]) <= tolerance);

// Faults of the memory slider as drawn: its thumb and the track up to it in the accent, the
// rest of the track set off from the panel under it.
export async function sliderFaults(page, accent = [0x7c, 0xf5, 0xa8]) {
  const slider = page.getByRole("slider");
  const b = await slider.boundingBox();
  const [value, min, max] = await slider.evaluate((el) => [Number(el.value), Number(el.min), Number(el.max)]);
  const clip = { x: Math.floor(b.x), y: Math.floor(b.y) - 6, width: Math.ceil(b.width), height: Math.ceil(b.height) + 6 };
  const at = await pixelsIn(page, clip);
  const y = b.y + b.height / 2;
  const thumb = b.x + 8 + ((b.width - 16) * (value - min)) / (max - min);
  const looks = {
    thumb: at(thumb, y),
    filled: at((b.x + thumb) / 2, y),
    unfilled: at(b.x + b.width - 12, y),
    panel: at(b.x + b.width - 12, b.y - 3),
  };
  const faults = [];
  if (thumb - b.x < 24 || b.x + b.width - thumb < 40) faults.push(`the thumb at ${thumb - b.x} px leaves no track to look at`);
  if (!near(looks.thumb, accent)) faults.push(`the thumb is rgb(${looks.thumb})`);
  if (!near(looks.filled, accent)) faults.push(`the filled track is rgb(${looks.filled})`);
  if (!looks.unfilled.every((v, i) => v - looks.panel[i] >= 15))
    faults.push(`the unfilled track rgb(${looks.unfilled}) is lost on the panel rgb(${looks.panel})`);
  return faults;
}

// Faults of an element's box against the window at this size: any edge outside the viewport,
// or, with `margin`, closer to the bottom right corner than that.
export async function outsideWindow(locator, what, margin = 0) {
  const [box, w, h] = await locator.evaluate((el) => {
    const r = el.getBoundingClientRect();
    return [{ left: r.left, top: r.top, right: r.right, bottom: r.bottom }, window.innerWidth, window.innerHeight];
  });
  const faults = [];
  if (box.left < 0 || box.top < 0) faults.push(`${what} starts at ${Math.round(box.left)},${Math.round(box.top)}`);
  if (box.right > w - margin + 0.5 || box.bottom > h - margin + 0.5)
    faults.push(`${what} ends at ${Math.round(box.right)},${Math.round(box.bottom)} in a ${w}x${h} window`);
  return faults;
}

// Whether a text is cut with an ellipsis inside its own box rather than running past it.
export function cutWithEllipsis(locator) {
  return locator.evaluate((el) => {
    const style = getComputedStyle(el);
    return style.textOverflow === "ellipsis" && style.overflow === "hidden" && el.scrollWidth > el.clientWidth;
  });
}
