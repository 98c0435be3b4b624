import type { MouseEvent } from "react";
import { CloudDownload, LoaderCircle, Minus, X } from "lucide-react";
import { appWindow } from "../bridge";
import type { Lang } from "../types";
import { pick } from "../i18n";

interface Props {
  lang: Lang;
  updateVersion: string | null;
  isUpdating: boolean;
  onInstallUpdate: () => void;
}

// Only presses that land on the bar itself (its left group lets them through) move the window.
function onBarMouseDown(event: MouseEvent<HTMLDivElement>) {
  if (event.button !== 0 || event.target !== event.currentTarget) return;
  if (event.detail >= 2) void appWindow.toggleMaximize().catch(() => undefined);
  else void appWindow.startDragging().catch(() => undefined);
}

export default function TitleBar({ lang, updateVersion, isUpdating, onInstallUpdate }: Props) {
  return (
    <div
      data-drag-region=""
      data-testid="title-bar"
      onMouseDown={onBarMouseDown}
      className="flex h-11 shrink-0 items-center justify-between border-b border-white/[0.07] bg-[#0a0e10] px-[14px]"
    >
      <div data-drag-region="" className="pointer-events-none flex items-center gap-2.5">
        <img src="/logo.png" alt="Vexorellium" className="h-5 w-5 object-contain" draggable={false} />
        <span className="text-xs font-bold tracking-wide text-white">Vexorellium</span>
        <span className="font-mono text-[11px] text-[#6d827c]">v{__APP_VERSION__}</span>
      </div>
      <div className="flex items-center gap-2">
        {updateVersion !== null && (
          <button
            type="button"
            disabled={isUpdating}
            onClick={onInstallUpdate}
            className="flex items-center gap-1.5 rounded-lg border border-[#7cf5a8]/35 bg-[#7cf5a8]/15 px-2.5 py-1 text-[11px] font-semibold text-[#7cf5a8] transition-colors hover:bg-[#7cf5a8]/25"
          >
            {isUpdating ? <LoaderCircle size={12} className="animate-spin" /> : <CloudDownload size={12} />}
            {pick(lang, `Обновить до v${updateVersion}`, `Update v${updateVersion}`)}
          </button>
        )}
        <button
          type="button"
          aria-label="Minimize"
          onClick={() => void appWindow.minimize().catch(() => undefined)}
          className="flex h-7 w-7 items-center justify-center rounded-lg text-[#879b95] transition-colors hover:bg-white/[0.07] hover:text-white"
        >
          <Minus size={14} />
        </button>
        <button
          type="button"
          aria-label="Close"
          onClick={() => void appWindow.close().catch(() => undefined)}
          className="flex h-7 w-7 items-center justify-center rounded-lg text-[#879b95] transition-colors hover:bg-[#ef4444]/75 hover:text-white"
        >
          <X size={14} />
        </button>
      </div>
    </div>
  );
}
