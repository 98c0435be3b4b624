import type { ReactNode } from "react";

interface Props {
  icon: ReactNode;
  title: string;
  desc: string;
  checked: boolean;
  onChange: (next: boolean) => void;
  disabled?: boolean;
}

export default function ToggleRow({ icon, title, desc, checked, onChange, disabled = false }: Props) {
  return (
    <div className="flex items-center justify-between gap-4 py-3">
      <div className="flex min-w-0 items-center gap-3">
        <div className="flex h-8 w-8 shrink-0 items-center justify-center rounded-lg border border-[#7cf5a8]/25 bg-[#7cf5a8]/10 text-[#7cf5a8]">
          {icon}
        </div>
        <div className="min-w-0">
          <div className="text-xs font-semibold text-white">{title}</div>
          <div className="text-[11px] text-[#9eb2ac]">{desc}</div>
        </div>
      </div>
      <button
        type="button"
        role="switch"
        aria-checked={checked}
        aria-label={title}
        data-on={checked ? "true" : "false"}
        disabled={disabled}
        onClick={() => onChange(!checked)}
        className="vx-switch"
      />
    </div>
  );
}
