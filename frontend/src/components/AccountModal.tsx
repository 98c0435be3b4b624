import { useRef, type FormEvent } from "react";
import { LoaderCircle, ShieldCheck, X } from "lucide-react";
import { translations } from "../i18n";
import type { Lang } from "../types";
import { FIELD } from "../text";
import { useDialogFocus } from "./useDialogFocus";

interface Props {
  lang: Lang;
  nicknameDraft: string;
  onNicknameDraft: (text: string) => void;
  msLoginPending: boolean;
  onClose: () => void;
  onMicrosoftLogin: () => void;
  onOfflineSubmit: (event: FormEvent) => void;
}

export default function AccountModal(props: Props) {
  const { lang, nicknameDraft, onNicknameDraft, msLoginPending, onClose, onMicrosoftLogin, onOfflineSubmit } = props;
  const t = translations[lang];
  const box = useRef<HTMLDivElement>(null);
  useDialogFocus(box);
  const close = () => {
    if (!msLoginPending) onClose();
  };
  return (
    <div
      data-testid="account-overlay"
      className="fixed inset-0 z-50 flex items-center justify-center bg-black/70 p-4 backdrop-blur-sm"
      onMouseDown={(e) => e.stopPropagation()}
      onClick={(e) => {
        if (e.target === e.currentTarget) close();
      }}
    >
      <div
        ref={box}
        role="dialog"
        aria-modal="true"
        tabIndex={-1}
        className="vx-surface flex focus:outline-none w-full max-w-sm flex-col gap-4 rounded-2xl bg-[#0d1315] p-5 shadow-2xl"
        onClick={(e) => e.stopPropagation()}
      >
        <div className="flex items-center justify-between">
          <h2 className="text-base font-bold text-white">{t.mcAccountTitle}</h2>
          <button
            type="button"
            data-testid="account-close"
            onClick={close}
            className="rounded-lg p-1 text-[#849993] transition-colors hover:bg-white/10 hover:text-white"
          >
            <X size={15} />
          </button>
        </div>
        <button
          type="button"
          disabled={msLoginPending}
          onClick={onMicrosoftLogin}
          className="vx-accent-btn flex w-full items-center justify-center gap-2 rounded-xl px-4 py-2.5 text-xs font-bold"
        >
          {msLoginPending ? <LoaderCircle size={15} className="animate-spin" /> : <ShieldCheck size={16} />}
          {msLoginPending ? t.msPending : t.msLoginBtn}
        </button>
        <div className="flex items-center gap-3">
          <div className="h-px flex-1 bg-white/10" />
          <span className="text-[11px] text-[#6d827c]">{t.orOffline}</span>
          <div className="h-px flex-1 bg-white/10" />
        </div>
        <form className="flex gap-2" onSubmit={onOfflineSubmit}>
          <input
            type="text"
            value={nicknameDraft}
            maxLength={16}
            placeholder={t.offlinePlaceholder}
            onChange={(e) => onNicknameDraft(e.target.value)}
            className={`${FIELD} min-w-0 flex-1 px-3.5 py-2`}
          />
          <button
            type="submit"
            className="rounded-xl border border-white/[0.12] bg-white/10 px-4 py-2 text-xs font-semibold text-white transition-colors hover:bg-white/15"
          >
            {t.selectBtn}
          </button>
        </form>
      </div>
    </div>
  );
}
