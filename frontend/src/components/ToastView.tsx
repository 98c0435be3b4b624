import type { Toast } from "../types";

// Anchored to the bottom right corner; a long text, even one word without spaces, wraps inside a
// box that never grows past the window, nor far over the screen it reports on.
export default function ToastView({ toast }: { toast: Toast }) {
  const look =
    toast.type === "err"
      ? "bg-[#450a0a]/90 border-[#ef4444]/40 text-[#fecaca]"
      : "bg-[#0e1a15]/95 border-[#7cf5a8]/40 text-[#dcfaea]";
  return (
    <div
      role="status"
      data-kind={toast.type}
      className={`fixed bottom-4 right-4 z-[70] max-w-[min(26rem,calc(100vw-2rem))] rounded-xl border px-4 py-2.5 text-xs font-medium shadow-2xl backdrop-blur-md [overflow-wrap:anywhere] ${look}`}
    >
      {toast.msg}
    </div>
  );
}
