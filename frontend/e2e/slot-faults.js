// Faults of the six wardrobe slots as the page lays them out: overlaps with the remove button, a
// cut label, a worn item's name shown with fewer than `minChars` characters or without the full
// name on hover, a panel whose content overflows it. A function expression, evaluated in the page
// by the browser test and by the window test alike.
(function slotFaults(minChars) {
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
      // Characters cut off behind an ellipsis have no width (WebKit) or lie outside the box
      // (Chromium); a space that ends a line has no width either but still parts the words.
      const drawn = r.width > 0 || /\s/.test(text.data[i]);
      if (drawn && r.height > 0 && r.right <= clip.right + 0.5 && r.bottom <= clip.bottom + 0.5) shown += text.data[i];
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
})
