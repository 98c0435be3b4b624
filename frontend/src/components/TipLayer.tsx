import { useEffect, useState } from "react";
import { TIP_LOOK } from "./tipLook";

interface Tip {
  text: string;
  x: number;
  y: number;
  below: boolean;
}

const GAP = 6;

// The page draws the tooltips of its `title` texts itself, in the rail's look, since the web
// view's own are plain system boxes (the window turns those off). Shown while the pointer rests
// on such an element or the keyboard focus is on it.
export default function TipLayer() {
  const [tip, setTip] = useState<Tip | null>(null);
  useEffect(() => {
    let shownFor: Element | null = null;
    const show = (target: EventTarget | null) => {
      const el = target instanceof Element ? target.closest("[title]") : null;
      const text = el?.getAttribute("title") ?? "";
      if (!el || text === "") return hide();
      if (el === shownFor) return;
      shownFor = el;
      const r = el.getBoundingClientRect();
      const below = r.bottom + GAP + 28 <= window.innerHeight;
      setTip({ text, x: r.left + r.width / 2, y: below ? r.bottom + GAP : r.top - GAP, below });
    };
    const hide = () => {
      shownFor = null;
      setTip(null);
    };
    const over = (e: Event) => show(e.target);
    const focus = (e: FocusEvent) => {
      if (e.target instanceof Element && e.target.matches(":focus-visible")) show(e.target);
    };
    document.addEventListener("pointerover", over, true);
    document.addEventListener("focusin", focus, true);
    document.addEventListener("focusout", hide, true);
    document.addEventListener("pointerdown", hide, true);
    document.addEventListener("scroll", hide, true);
    document.documentElement.addEventListener("pointerleave", hide);
    return () => {
      document.removeEventListener("pointerover", over, true);
      document.removeEventListener("focusin", focus, true);
      document.removeEventListener("focusout", hide, true);
      document.removeEventListener("pointerdown", hide, true);
      document.removeEventListener("scroll", hide, true);
      document.documentElement.removeEventListener("pointerleave", hide);
    };
  }, []);
  if (!tip) return null;
  return (
    <span
      role="tooltip"
      data-testid="page-tip"
      style={{
        left: `clamp(8px, ${tip.x}px, calc(100vw - 8px))`,
        top: tip.y,
        transform: `translate(-50%, ${tip.below ? "0" : "-100%"})`,
      }}
      className={`${TIP_LOOK} fixed z-[80] max-w-[min(24rem,calc(100vw-16px))] truncate`}
    >
      {tip.text}
    </span>
  );
}
