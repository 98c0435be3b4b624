// Looks at what the player sees rather than at the markup: the boxes of the wardrobe slots, the
// place of the panels, and the colours of the memory slider as drawn.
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

// Faults of the six wardrobe slots: overlaps with the remove button, a cut label, a worn item's
// name shown with fewer than `minChars` characters and no full name on hover, a panel whose
// content overflows it.
export function slotFaults(page, minChars = 12) {
  return page.evaluate((minChars) => {
    const faults = [];
    const box = (el) => el.getBoundingClientRect();
    const overlap = (a, b) => a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5;
    const inside = (a, b) => a.left >= b.left - 0.5 && a.right <= b.right + 0.5 && a.top >= b.top - 0.5 && a.bottom <= b.bottom + 0.5;
    // Characters of `el`'s text drawn inside its box (the rest is clipped or behind an ellipsis).
    const shownChars = (el) => {
      const clip = box(el);
      const text = el.firstChild;
      if (!text || text.nodeType !== Node.TEXT_NODE) return 0;
      const range = document.createRange();
      let shown = "";
      for (let i = 0; i < text.length; i++) {
        range.setStart(text, i);
        range.setEnd(text, i + 1);
        const r = range.getBoundingClientRect();
        // A space that ends a line has no width but still parts the words.
        if (r.height > 0 && r.right <= clip.right + 0.5 && r.bottom <= clip.bottom + 0.5) shown += text.data[i];
      }
      return shown.trim().length;
    };
    const slots = [...document.querySelectorAll('[data-testid^="slot-"]')].filter((s) => /^slot-(wings|bodywear|hat|cape|watch|pet)$/.test(s.dataset.testid));
    if (slots.length !== 6) faults.push(`${slots.length} slots`);
    for (const slot of slots) {
      const name = slot.dataset.testid;
      const label = slot.querySelector('[data-testid="slot-label"]');
      const item = slot.querySelector('[data-testid="slot-name"]');
      const remove = slot.querySelector('button[title="Remove"]');
      if (!label || !item) {
        faults.push(`${name}: no label or name`);
        continue;
      }
      const parts = { label, name: item, icon: slot.querySelector("img")?.parentElement ?? null };
      for (const [what, el] of Object.entries(parts)) {
        if (!el) continue;
        if (!inside(box(el), box(slot))) faults.push(`${name}: the ${what} leaves the slot`);
        if (remove && overlap(box(el), box(remove))) faults.push(`${name}: the ${what} lies under the remove button`);
      }
      if (overlap(box(label), box(item))) faults.push(`${name}: the label and the name overlap`);
      if (label.scrollWidth > label.clientWidth + 0.5) faults.push(`${name}: the label "${label.textContent}" is cut`);
      if (remove) {
        const full = item.textContent;
        const shown = shownChars(item);
        if (shown < Math.min(minChars, full.length)) faults.push(`${name}: "${full}" shows ${shown} characters`);
        if (item.title !== full) faults.push(`${name}: hovering "${full}" shows "${item.title}"`);
      }
    }
    const panel = slots[0]?.closest("section");
    if (panel && panel.scrollHeight > panel.clientHeight + 0.5) faults.push(`the slots' panel overflows by ${panel.scrollHeight - panel.clientHeight} px`);
    return faults;
  }, minChars);
}

// The top edges of the elements matched by `selectors`, rounded to the device pixel.
export function topsOf(page, selectors) {
  return page.evaluate((selectors) => selectors.map((s) => Math.round(document.querySelector(s)?.getBoundingClientRect().top ?? -1)), selectors);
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
