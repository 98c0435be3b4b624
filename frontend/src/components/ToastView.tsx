import type { Toast } from "../types";

export default function ToastView({ toast }: { toast: Toast }) {
  const look =
    toast.type === "err"
      ? "bg-[#450a0a]/90 border-[#ef4444]/40 text-[#fecaca]"
      : "bg-[#0e1a15]/95 border-[#7cf5a8]/40 text-[#dcfaea]";
  return (
    <div
      role="status"
      data-kind={toast.type}
      className={`fixed bottom-4 right-4 z-[70] rounded-xl border px-4 py-2.5 text-xs font-medium shadow-2xl backdrop-blur-md ${look}`}
    >
      {toast.msg}
    </div>
  );
}
