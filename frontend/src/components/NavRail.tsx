import { Boxes, Play, Settings, Shirt, User } from "lucide-react";
import type { LucideIcon } from "lucide-react";
import type { Dict } from "../i18n";
import type { Lang, TabId } from "../types";
import { TIP_LOOK } from "./tipLook";

interface Props {
  lang: Lang;
  t: Dict;
  activeTab: TabId;
  onSelect: (tab: TabId) => void;
}

export default function NavRail({ lang, t, activeTab, onSelect }: Props) {
  const en = lang === "en";
  const tabs: { id: TabId; icon: LucideIcon; label: string }[] = [
    { id: "play", icon: Play, label: en ? "Play" : "Запуск" },
    { id: "wardrobe", icon: Shirt, label: en ? "My Wardrobe" : t.wardrobeTitle },
    { id: "builds", icon: Boxes, label: en ? "Builds" : "Сборки" },
    { id: "profile", icon: User, label: en ? "Profile" : "Профиль" },
    { id: "settings", icon: Settings, label: en ? "Settings" : t.settingsTitle },
  ];
  return (
    <nav className="flex w-[72px] shrink-0 flex-col items-center gap-2 border-r border-white/[0.07] bg-[#0b0f11] py-4">
      {tabs.map(({ id, icon: Icon, label }) => (
        <button
          key={id}
          type="button"
          aria-label={label}
          onClick={() => onSelect(id)}
          className={`vx-nav-btn group relative flex h-12 w-12 items-center justify-center rounded-2xl${activeTab === id ? " active" : ""}`}
        >
          <Icon size={19} />
          {/* Drawn by the page rather than the web view's native tooltip, which keeps the text it
              first showed until the pointer leaves the window: this one follows the language. */}
          <span
            role="tooltip"
            className={`${TIP_LOOK} absolute left-full top-1/2 z-[60] ml-2 -translate-y-1/2 whitespace-nowrap opacity-0 transition-opacity duration-150 group-hover:opacity-100 group-focus-visible:opacity-100`}
          >
            {label}
          </span>
        </button>
      ))}
    </nav>
  );
}
