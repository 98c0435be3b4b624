import { useEffect, useRef } from "react";
import type { Toast } from "../types";

// Anchored to the bottom right corner; a long text, even one word without spaces, wraps inside a
// box that never grows past the window, nor far over the screen it reports on. It takes no
// press: one that lands on it reaches the control beneath and dismisses the toast on its way,
// as Escape does.
export default function ToastView({ toast, onDismiss }: { toast: Toast; onDismiss: () => void }) {
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const onPress = (event: PointerEvent) => {
      const r = box.current?.getBoundingClientRect();
      if (r && event.clientX >= r.left && event.clientX <= r.right && event.clientY >= r.top && event.clientY <= r.bottom)
        onDismiss();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") onDismiss();
    };
    document.addEventListener("pointerdown", onPress, true);
    document.addEventListener("keydown", onKey, true);
    return () => {
      document.removeEventListener("pointerdown", onPress, true);
      document.removeEventListener("keydown", onKey, true);
    };
  }, [onDismiss]);
  const look =
    toast.type === "err"
      ? "bg-[#450a0a]/90 border-[#ef4444]/40 text-[#fecaca]"
      : "bg-[#0e1a15]/95 border-[#7cf5a8]/40 text-[#dcfaea]";
  return (
    <div
      ref={box}
      role="status"
      data-kind={toast.type}
      className={`pointer-events-none fixed bottom-4 right-4 z-[70] max-w-[min(26rem,calc(100vw-2rem))] rounded-xl border px-4 py-2.5 text-xs font-medium shadow-2xl backdrop-blur-md [overflow-wrap:anywhere] ${look}`}
    >
      {toast.msg}
    </div>
  );
}
