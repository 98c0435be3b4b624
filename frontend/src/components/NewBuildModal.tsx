import { useRef, type FormEvent } from "react";
import { LoaderCircle } from "lucide-react";
import { pick, translations } from "../i18n";
import type { Lang } from "../types";
import { FIELD } from "../text";
import { useDialogFocus } from "./useDialogFocus";

export const EDITIONS: { id: string; label: string }[] = [
  { id: "1.21.11", label: "Fabric 1.21.11" },
  { id: "1.21.4", label: "Fabric 1.21.4" },
  { id: "26.3", label: "Fabric 26.3" },
  { id: "vanilla", label: "Vanilla 1.21.11" },
];

interface Props {
  lang: Lang;
  name: string;
  onName: (name: string) => void;
  edition: string;
  onEdition: (edition: string) => void;
  creating: boolean;
  onClose: () => void;
  onSubmit: () => void;
}

export default function NewBuildModal({ lang, name, onName, edition, onEdition, creating, onClose, onSubmit }: Props) {
  const t = translations[lang];
  const box = useRef<HTMLFormElement>(null);
  useDialogFocus(box);
  const submit = (event: FormEvent) => {
    event.preventDefault();
    onSubmit();
  };
  return (
    <div
      data-testid="new-build-overlay"
      className="fixed inset-0 z-50 flex items-center justify-center bg-black/70 p-4 backdrop-blur-sm"
      onMouseDown={(e) => e.stopPropagation()}
      onClick={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
    >
      <form
        ref={box}
        role="dialog"
        aria-modal="true"
        tabIndex={-1}
        onSubmit={submit}
        onClick={(e) => e.stopPropagation()}
        className="vx-surface flex w-full max-w-sm flex-col focus:outline-none gap-4 rounded-2xl bg-[#0d1315] p-5 shadow-2xl"
      >
        <h2 className="text-base font-bold text-white">{t.newBuildTitle}</h2>
        <input
          type="text"
          autoFocus
          value={name}
          onChange={(e) => onName(e.target.value)}
          placeholder={t.buildNamePlaceholder}
          className={`${FIELD} w-full px-3.5 py-2`}
        />
        <div>
          <div className="mb-2 text-[11px] font-medium text-[#9eb2ac]">{t.versionLabel}</div>
          <div className="grid grid-cols-2 gap-2">
            {EDITIONS.map((e) => (
              <button
                key={e.id}
                type="button"
                onClick={() => onEdition(e.id)}
                className={`vx-pill rounded-xl px-3 py-2 text-xs font-medium${edition === e.id ? " active" : ""}`}
              >
                {e.label}
              </button>
            ))}
          </div>
        </div>
        <div className="flex justify-end gap-2">
          <button
            type="button"
            onClick={onClose}
            className="rounded-xl border border-white/[0.12] bg-white/[0.06] px-4 py-2 text-xs font-semibold text-[#c7d7d2] transition-colors hover:bg-white/10 hover:text-white"
          >
            {pick(lang, "Отмена", "Cancel")}
          </button>
          <button type="submit" disabled={creating} className="vx-accent-btn flex items-center gap-2 rounded-xl px-4 py-2 text-xs font-bold">
            {creating && <LoaderCircle size={14} className="animate-spin" />}
            {t.createBtn}
          </button>
        </div>
      </form>
    </div>
  );
}
