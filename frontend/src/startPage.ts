// The built page's start script, inlined into index.html's head by the build (see vite.config.ts):
// the page arrives with its first screen drawn, and the app's script is fetched only once that
// frame is on screen. Presses that land before the app takes the markup over are held and handed
// to it. Self-contained: the build inlines the function's own text.
export function startPage(win: Window, script: string, fallbackMs: number): void {
  const held: EventTarget[] = [];
  const hold = (event: Event) => {
    event.preventDefault();
    event.stopImmediatePropagation();
    if (event.target) held.push(event.target);
  };
  win.document.addEventListener("click", hold, true);
  (win as Window & { __vexoTakeOver?: () => EventTarget[] }).__vexoTakeOver = () => {
    win.document.removeEventListener("click", hold, true);
    delete (win as Window & { __vexoTakeOver?: unknown }).__vexoTakeOver;
    return held;
  };
  let fetched = false;
  const fetchScript = () => {
    if (fetched) return;
    fetched = true;
    const element = win.document.createElement("script");
    element.type = "module";
    element.crossOrigin = "";
    element.src = script;
    win.document.head.appendChild(element);
  };
  // A timer set inside a frame callback runs once that frame is drawn; a hidden window draws no
  // frames, so a plain timer stands behind it.
  win.requestAnimationFrame(() => win.setTimeout(fetchScript, 0));
  win.setTimeout(fetchScript, fallbackMs);
}
