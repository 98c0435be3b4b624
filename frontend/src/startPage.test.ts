import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { startPage } from "./startPage";

type TakeOverWindow = Window & { __vexoTakeOver?: () => EventTarget[] };

// A window whose frames are drawn by hand.
let frames: FrameRequestCallback[] = [];
let page: TakeOverWindow;
function drawFrame() {
  const due = frames;
  frames = [];
  for (const callback of due) callback(0);
}

function appScripts() {
  return [...document.head.querySelectorAll("script")].map((s) => ({ src: s.getAttribute("src"), type: s.type }));
}

describe("the built page's start script", () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["setTimeout"] });
    frames = [];
    page = {
      document,
      setTimeout: (handler: () => void, ms?: number) => setTimeout(handler, ms),
      requestAnimationFrame: (callback: FrameRequestCallback) => frames.push(callback),
    } as unknown as TakeOverWindow;
    document.head.innerHTML = "";
    document.body.innerHTML = '<button id="play">Play</button>';
  });
  afterEach(() => {
    page.__vexoTakeOver?.();
    vi.useRealTimers();
  });

  it("fetches the app's script once, after the first frame is drawn", () => {
    startPage(page, "/assets/app.js", 500);
    expect(appScripts()).toEqual([]);
    drawFrame();
    expect(appScripts()).toEqual([]); // the frame itself is drawn after its callbacks
    vi.advanceTimersByTime(0);
    expect(appScripts()).toEqual([{ src: "/assets/app.js", type: "module" }]);
    vi.advanceTimersByTime(1000);
    expect(appScripts()).toHaveLength(1);
  });

  it("fetches it after the fallback when no frame comes, and not again at a late frame", () => {
    startPage(page, "/assets/app.js", 500);
    vi.advanceTimersByTime(499);
    expect(appScripts()).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(appScripts()).toEqual([{ src: "/assets/app.js", type: "module" }]);
    drawFrame();
    vi.advanceTimersByTime(0);
    expect(appScripts()).toHaveLength(1);
  });

  it("holds presses until the take-over, which hands them over in order and stops holding", () => {
    const play = document.getElementById("play") as HTMLButtonElement;
    const pressed = vi.fn();
    play.addEventListener("click", pressed);
    startPage(page, "/assets/app.js", 500);

    const first = new MouseEvent("click", { bubbles: true, cancelable: true });
    play.dispatchEvent(first);
    document.body.click();
    expect(first.defaultPrevented).toBe(true);
    expect(pressed).not.toHaveBeenCalled();

    expect(page.__vexoTakeOver?.()).toEqual([play, document.body]);
    expect(page.__vexoTakeOver).toBeUndefined();
    play.click();
    expect(pressed).toHaveBeenCalledTimes(1);
  });
});
