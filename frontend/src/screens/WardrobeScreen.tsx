import { useMemo, useState } from "react";
import { Check, RefreshCw, RotateCcw, Search, X } from "lucide-react";
import { translations, type Dict } from "../i18n";
import { CosmeticsCatalog, type CosmeticItem } from "../catalog/cosmetics";
import { EMPTY_WARDROBE, type Lang, type ToastFn, type WardrobeState } from "../types";
import { SKIN_RENDER_ARMOR, SKIN_RENDER_BODY, SKIN_RENDER_FULL } from "../endpoints";
import { FIELD, trimWs } from "../text";
import { pick } from "../i18n";

export type WardrobeStatus = "loading" | "failed" | "ready";

export interface WardrobeScreenProps {
  lang: Lang;
  mcNick: string;
  msUuid: string | null;
  wardrobe: WardrobeState;
  // Whether the stored selection has been read: before, and after a failed read, nothing saves.
  status: WardrobeStatus;
  onSaveWardrobe: (next: WardrobeState) => void;
  onToast: ToastFn;
}

type SlotKey = "wings" | "bodywear" | "hat" | "cape" | "watch" | "pet";
type Side = "front" | "back";

interface Slot {
  key: SlotKey;
  category: string;
  label: keyof Dict;
  numeric: boolean;
}

export const SLOTS: Slot[] = [
  { key: "wings", category: "wings", label: "slotWings", numeric: true },
  { key: "bodywear", category: "bodywear", label: "slotBodywear", numeric: true },
  { key: "hat", category: "hat", label: "slotHat", numeric: true },
  { key: "cape", category: "cape", label: "slotCape", numeric: true },
  { key: "watch", category: "watch", label: "slotWatch", numeric: false },
  { key: "pet", category: "z_pet", label: "slotPet", numeric: false },
];

const FILTERS: { id: string; label: keyof Dict }[] = [
  { id: "all", label: "catAll" },
  { id: "wings", label: "catWings" },
  { id: "bodywear", label: "catBodywear" },
  { id: "hat", label: "catHat" },
  { id: "cape", label: "catCape" },
  { id: "watch", label: "catWatch" },
  { id: "z_pet", label: "catPet" },
];

function slotOfCategory(category: string): Slot {
  return SLOTS.find((s) => s.category === category) as Slot;
}

// The four addresses tried in turn for the character render.
export function previewSources(mcNick: string, msUuid: string | null, side: Side): string[] {
  const name = encodeURIComponent(mcNick === "" ? "Steve" : mcNick);
  const id = msUuid === null ? "" : trimWs(msUuid.replace(/-/g, ""));
  const subject = id !== "" ? id : name;
  const y = side === "front" ? 35 : 215;
  return [
    `${SKIN_RENDER_FULL}/full/384/${subject}.png?y=${y}`,
    `${SKIN_RENDER_BODY}/body/${name}/180/${side === "front" ? "right" : "left"}`,
    `${SKIN_RENDER_ARMOR}/armor/body/${name}/180.png`,
    `${SKIN_RENDER_FULL}/full/384/X-Steve.png?y=${y}`,
  ];
}

export function wornItem(wardrobe: WardrobeState, slot: Slot): CosmeticItem | undefined {
  const value = wardrobe[slot.key];
  if (value === -1 || value === 0 || value === "") return undefined;
  return CosmeticsCatalog.find((item) => item.category === slot.category && String(item.id) === String(value));
}

export function isWorn(wardrobe: WardrobeState, item: CosmeticItem): boolean {
  const slot = slotOfCategory(item.category);
  if (slot.numeric) return wardrobe[slot.key] === Number(item.id);
  return wardrobe[slot.key] === String(item.id);
}

export function toggleItem(wardrobe: WardrobeState, item: CosmeticItem): WardrobeState {
  const slot = slotOfCategory(item.category);
  const next = { ...wardrobe };
  if (isWorn(wardrobe, item)) {
    (next as Record<SlotKey, number | string>)[slot.key] = slot.numeric ? -1 : "";
  } else {
    (next as Record<SlotKey, number | string>)[slot.key] = slot.numeric ? Number(item.id) : String(item.id);
  }
  return next;
}

export function clearSlot(wardrobe: WardrobeState, key: SlotKey): WardrobeState {
  const slot = SLOTS.find((s) => s.key === key) as Slot;
  return { ...wardrobe, [key]: slot.numeric ? -1 : "" };
}

export function filterCatalog(category: string, search: string): CosmeticItem[] {
  const needle = trimWs(search).toLowerCase();
  return CosmeticsCatalog.filter(
    (item) =>
      (category === "all" || item.category === category) &&
      (needle === "" ||
        item.nameEn.toLowerCase().includes(needle) ||
        item.nameRu.toLowerCase().includes(needle) ||
        item.key.toLowerCase().includes(needle)),
  );
}

function shownName(item: CosmeticItem, lang: Lang): string {
  return lang === "en" ? item.nameEn : item.nameRu;
}

export default function WardrobeScreen({ lang, mcNick, msUuid, wardrobe, status, onSaveWardrobe }: WardrobeScreenProps) {
  const t = translations[lang];
  const ready = status === "ready";
  const [category, setCategory] = useState("all");
  const [search, setSearch] = useState("");
  const [side, setSide] = useState<Side>("front");
  // The failed-source index belongs to one name, id and side; any change starts again at 0.
  const sourceKey = `${mcNick}\u0000${msUuid ?? ""}\u0000${side}`;
  const [fallback, setFallback] = useState({ key: sourceKey, index: 0 });
  const sourceIndex = fallback.key === sourceKey ? fallback.index : 0;

  const sources = useMemo(() => previewSources(mcNick, msUuid, side), [mcNick, msUuid, side]);
  const onRenderError = () =>
    setFallback((f) => {
      const current = f.key === sourceKey ? f.index : 0;
      return { key: sourceKey, index: Math.min(current + 1, sources.length - 1) };
    });

  const slots = useMemo(
    () => SLOTS.map((slot) => ({ slot, item: wornItem(wardrobe, slot) })),
    [wardrobe],
  );
  const filled = slots.filter((s) => s.item !== undefined).length;
  const shown = useMemo(() => filterCatalog(category, search), [category, search]);

  const sideLabel = side === "front" ? t.skinFront : t.skinBack;
  const otherLabel = side === "front" ? t.skinBack : t.skinFront;

  return (
    <div className="flex h-full min-h-0 flex-col gap-4">
      {/* As high as the button, so the panels stay put when it appears. */}
      <div className="flex h-[30px] shrink-0 items-center justify-between">
        <div className="flex min-w-0 items-center gap-3">
          <h2 className="shrink-0 text-lg font-bold text-white">{t.wardrobeTitle}</h2>
          {!ready && (
            <span role="note" data-testid="wardrobe-status" className="truncate text-[11px] text-[#9eb2ac]">
              {status === "failed"
                ? pick(lang, "Не удалось прочитать косметику, пробуем снова…", "Could not read the cosmetics, trying again…")
                : pick(lang, "Загрузка косметики…", "Loading cosmetics…")}
            </span>
          )}
        </div>
        {filled > 0 && (
          <button
            type="button"
            disabled={!ready}
            onClick={() => onSaveWardrobe({ ...EMPTY_WARDROBE })}
            className="flex items-center gap-1.5 rounded-xl border border-white/10 bg-white/[0.04] px-3 py-1.5 text-xs text-[#c7d7d2] transition-colors hover:border-[#ef4444]/40 hover:bg-[#ef4444]/10 hover:text-[#fecaca]"
          >
            <RotateCcw size={13} />
            {t.clearAll}
          </button>
        )}
      </div>

      <div className="grid min-h-0 flex-1 grid-cols-12 gap-4">
        <section className="vx-surface col-span-4 flex min-h-0 flex-col gap-3 rounded-2xl p-4">
          <div
            data-testid="skin-preview"
            className="relative flex min-h-[210px] flex-1 flex-col overflow-hidden rounded-xl bg-black/35"
            style={{ backgroundImage: "radial-gradient(circle at 50% 60%, rgba(124,245,168,0.10), transparent 65%)" }}
          >
            {/* The top row takes its own room and the render the rest, shrinking on a short window
                rather than covering the row's buttons. */}
            <div data-testid="skin-top-row" className="flex shrink-0 items-center justify-between gap-2 p-2">
              <span className="max-w-[145px] truncate rounded-lg border border-white/10 bg-black/55 px-2 py-1 text-[11px] font-medium text-white">
                {mcNick}
              </span>
              <button
                type="button"
                title={otherLabel}
                onClick={() => setSide((s) => (s === "front" ? "back" : "front"))}
                className="flex items-center gap-1 rounded-lg border border-white/10 bg-black/55 px-2 py-1 text-[11px] text-[#c7d7d2] transition-colors hover:text-white"
              >
                <RefreshCw size={12} />
                {sideLabel}
              </button>
            </div>
            <div className="flex min-h-0 flex-1 flex-col items-center justify-center pb-2">
              <img
                key={sources[sourceIndex]}
                src={sources[sourceIndex]}
                alt={mcNick}
                data-testid="skin-render"
                draggable={false}
                onError={onRenderError}
                className="relative h-[185px] min-h-0 w-auto object-contain drop-shadow-[0_10px_18px_rgba(0,0,0,0.6)]"
              />
              <div className="mt-1 h-3 w-24 shrink-0 rounded-full bg-[#7cf5a8]/20 blur-md" />
            </div>
          </div>

          <div className="grid grid-cols-2 gap-2">
            {slots.map(({ slot, item }) => (
              <div
                key={slot.key}
                data-testid={`slot-${slot.key}`}
                className={`flex flex-col gap-0.5 rounded-xl border px-1.5 py-1 ${
                  item ? "border-[#7cf5a8]/35 bg-[#7cf5a8]/[0.08]" : "border-white/[0.06] bg-white/[0.03]"
                }`}
              >
                {/* The label and the remove button share the top line, so the name below gets the
                    slot's whole width beside the icon, even at the window's smallest size. */}
                <div className="flex h-3.5 items-center justify-between gap-1">
                  <div
                    data-testid="slot-label"
                    className="min-w-0 truncate text-[9px] font-semibold uppercase leading-[14px] tracking-wide text-[#738782]"
                  >
                    {t[slot.label]}
                  </div>
                  {item && (
                    <button
                      type="button"
                      title="Remove"
                      disabled={!ready}
                      onClick={() => onSaveWardrobe(clearSlot(wardrobe, slot.key))}
                      className="flex h-3.5 w-3.5 shrink-0 items-center justify-center rounded text-[#849993] transition-colors hover:bg-white/10 hover:text-white"
                    >
                      <X size={12} />
                    </button>
                  )}
                </div>
                <div className="flex items-center gap-1">
                  <div className="flex h-8 w-8 shrink-0 items-center justify-center rounded-lg bg-black/40 text-xs text-[#6d827c]">
                    {item ? <img src={item.icon} alt="" loading="lazy" className="h-7 w-7 object-contain" /> : "—"}
                  </div>
                  <div
                    data-testid="slot-name"
                    title={item ? shownName(item, lang) : undefined}
                    className="line-clamp-2 min-w-0 flex-1 break-words text-[10px] leading-3 text-[#dce8e4]"
                  >
                    {item ? shownName(item, lang) : "—"}
                  </div>
                </div>
              </div>
            ))}
          </div>
        </section>

        <section className="vx-surface col-span-8 flex min-h-0 flex-col gap-3 rounded-2xl p-4">
          <div className="flex items-center justify-between gap-3">
            <div className="flex flex-wrap gap-1.5">
              {FILTERS.map((f) => (
                <button
                  key={f.id}
                  type="button"
                  onClick={() => setCategory(f.id)}
                  className={`vx-pill rounded-xl px-2.5 py-1 text-[11px] font-medium${category === f.id ? " active" : ""}`}
                >
                  {t[f.label]}
                </button>
              ))}
            </div>
            <div className="relative w-44 shrink-0">
              <Search size={13} className="pointer-events-none absolute left-2.5 top-1/2 -translate-y-1/2 text-[#738782]" />
              <input
                type="text"
                value={search}
                onChange={(e) => setSearch(e.target.value)}
                placeholder={t.searchWardrobe}
                className={`${FIELD} w-full py-1.5 pl-8 pr-2.5`}
              />
            </div>
          </div>

          <div className="vx-scroll grid min-h-0 flex-1 auto-rows-min grid-cols-4 gap-2.5 pr-1" data-testid="catalog-grid">
            {shown.map((item) => {
              const worn = isWorn(wardrobe, item);
              return (
                <button
                  key={item.key}
                  type="button"
                  data-key={item.key}
                  data-worn={worn ? "true" : "false"}
                  disabled={!ready}
                  onClick={() => onSaveWardrobe(toggleItem(wardrobe, item))}
                  className={`group relative flex flex-col items-center gap-1.5 rounded-xl border p-2 transition-colors disabled:opacity-60 ${
                    worn
                      ? "border-[#7cf5a8]/60 bg-[#7cf5a8]/[0.14] shadow-[0_0_14px_rgba(124,245,168,0.18)]"
                      : "border-white/[0.06] bg-white/[0.03] hover:border-white/15 hover:bg-white/[0.06]"
                  }`}
                >
                  {worn && (
                    <span className="absolute right-1.5 top-1.5 flex h-4 w-4 items-center justify-center rounded-full bg-[#7cf5a8] text-[#07100c]">
                      <Check size={10} strokeWidth={3} />
                    </span>
                  )}
                  <span className="flex h-14 w-14 items-center justify-center">
                    {item.icon ? (
                      <img
                        src={item.icon}
                        alt={shownName(item, lang)}
                        loading="lazy"
                        draggable={false}
                        className="h-12 w-12 object-contain transition-transform group-hover:scale-110"
                      />
                    ) : (
                      <span className="h-10 w-10 rounded-lg bg-white/[0.05]" />
                    )}
                  </span>
                  <span className="line-clamp-2 text-center text-[11px] leading-tight text-[#dce8e4]">{shownName(item, lang)}</span>
                </button>
              );
            })}
          </div>
        </section>
      </div>
    </div>
  );
}
