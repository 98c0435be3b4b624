import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import {
  ArrowLeft,
  Boxes,
  Check,
  Download,
  FolderOpen,
  LoaderCircle,
  PackagePlus,
  Plus,
  Search,
  Trash2,
  TriangleAlert,
} from "lucide-react";
import { invoke, openFileDialog } from "../bridge";
import { pick, translations } from "../i18n";
import type { BuildModEntry, BuildProfile, Lang, ModInstallResult, ModSearchHit, ToastFn } from "../types";
import { errorText, FIELD, formatDownloads, formatSize } from "../text";
import NewBuildModal from "../components/NewBuildModal";

export const SEARCH_DELAY_MS = 260;
export const PAGE_SIZE = 25;
const NEW_BUILD = "\u0000new-build";

export interface BuildsScreenProps {
  lang: Lang;
  builds: BuildProfile[];
  activeBuild: BuildProfile;
  // Whether the settings and the build list have arrived; before, a pill cannot be pressed.
  buildChoiceReady: boolean;
  onSelectBuild: (id: string) => void;
  onBuildsChanged: (builds: BuildProfile[], activeId?: string) => void;
  onToast: ToastFn;
}

type View = "mods" | "modrinth";

function stripLead(text: string, lead: string): string {
  return text.startsWith(lead) ? text.slice(lead.length).replace(/^\s+/, "") : text;
}

// One row per mod whether it is switched on or off, so a switch keeps its row (and its focus).
function trackingKey(filename: string): string {
  return filename.replace(/(\.disabled)+$/, "");
}

export function modSubtitle(mod: BuildModEntry): string {
  const size = formatSize(mod.sizeBytes);
  return mod.version !== "" ? `${mod.version} · ${size}` : size;
}

export default function BuildsScreen({ lang, builds, activeBuild, buildChoiceReady, onSelectBuild, onBuildsChanged, onToast }: BuildsScreenProps) {
  const t = translations[lang];
  const [view, setView] = useState<View>("mods");
  const [mods, setMods] = useState<BuildModEntry[]>([]);
  const [listing, setListing] = useState(false);
  const [dialogOpen, setDialogOpen] = useState(false);
  const [newName, setNewName] = useState("");
  const [newEdition, setNewEdition] = useState("1.21.11");
  const [creating, setCreating] = useState(false);
  const [query, setQuery] = useState("");
  const [hits, setHits] = useState<ModSearchHit[]>([]);
  const [searching, setSearching] = useState(false);
  const [offset, setOffset] = useState(0);
  const [installing, setInstalling] = useState<string | null>(null);
  const [importing, setImporting] = useState(false);

  const pillRefs = useRef(new Map<string, HTMLButtonElement>());
  const newBuildButton = useRef<HTMLButtonElement>(null);
  const focusAfterDelete = useRef<string | null>(null);
  useEffect(() => {
    const target = focusAfterDelete.current;
    if (target === null) return;
    focusAfterDelete.current = null;
    (target === NEW_BUILD ? newBuildButton.current : (pillRefs.current.get(target) ?? newBuildButton.current))?.focus();
  }, [builds]);

  // Timers and late answers use the build that is active when they run.
  const buildIdRef = useRef(activeBuild.id);
  buildIdRef.current = activeBuild.id;
  const viewRef = useRef(view);
  viewRef.current = view;

  // The build whose mods the list shows: listing it again (after a switch, a removal or an
  // install) keeps the rows in place, so the list stays scrolled where it was; only another
  // build's list starts from the spinner.
  const [listedFor, setListedFor] = useState<string | null>(null);
  const listMods = useCallback(async () => {
    const id = buildIdRef.current;
    setListing(true);
    let list: BuildModEntry[] | null = null;
    let failure: unknown = null;
    try {
      list = await invoke<BuildModEntry[]>("get_build_mods", { buildId: id });
    } catch (e) {
      failure = e;
    }
    // An answer for a build the player has left is dropped: its rows would be switched with
    // the new build's id. The new build's own listing is under way and clears the spinner.
    if (buildIdRef.current !== id) return;
    if (list) {
      setMods(list);
      setListedFor(id);
    } else {
      onToast(errorText(failure), "err");
    }
    setListing(false);
  }, [onToast]);

  const search = useCallback(
    async (text: string, at: number, append: boolean) => {
      setSearching(true);
      try {
        const page = await invoke<ModSearchHit[]>("modrinth_search", { buildId: buildIdRef.current, query: text, offset: at });
        setHits((old) => (append ? [...old, ...page] : page));
        setOffset(at);
      } catch (e) {
        onToast(errorText(e), "err");
      } finally {
        setSearching(false);
      }
    },
    [onToast],
  );

  // A new active build lists its mods, and in the Modrinth view searches the empty query at once.
  const firstBuild = useRef(true);
  useEffect(() => {
    void listMods();
    if (firstBuild.current) {
      firstBuild.current = false;
      return;
    }
    if (viewRef.current === "modrinth") void search("", 0, false);
  }, [activeBuild.id, listMods, search]);

  // Opening the view and each change of the query search after a quiet spell.
  useEffect(() => {
    if (view !== "modrinth") return;
    const timer = setTimeout(() => void search(query, 0, false), SEARCH_DELAY_MS);
    return () => clearTimeout(timer);
  }, [view, query, search]);

  const toggleMod = async (mod: BuildModEntry) => {
    if (mod.isCore) return;
    try {
      await invoke("toggle_mod", { buildId: activeBuild.id, filename: mod.filename });
    } catch (e) {
      onToast(errorText(e), "err");
      return;
    }
    await listMods();
  };

  const removeMod = async (mod: BuildModEntry) => {
    try {
      await invoke("remove_mod", { buildId: activeBuild.id, filename: mod.filename });
    } catch (e) {
      onToast(errorText(e), "err");
      return;
    }
    await listMods();
    onToast(pick(lang, "Мод удалён", "Mod removed"));
  };

  const openModsFolder = () => {
    invoke("open_folder", { buildId: activeBuild.id, modsOnly: true }).catch(() => undefined);
  };

  const importPack = async () => {
    let path: unknown;
    try {
      path = await openFileDialog({ multiple: false, filters: [{ name: "Modrinth Modpack", extensions: ["mrpack"] }] });
    } catch (e) {
      onToast(errorText(e), "err");
      return;
    }
    if (typeof path !== "string") return;
    setImporting(true);
    try {
      const count = await invoke<number>("modrinth_import_mrpack", { buildId: activeBuild.id, path });
      await listMods();
      onToast(pick(lang, `Импортировано файлов: ${count}`, `Imported ${count} files`));
    } catch (e) {
      onToast(errorText(e), "err");
    } finally {
      setImporting(false);
    }
  };

  const install = async (hit: ModSearchHit) => {
    setInstalling(hit.projectId);
    try {
      const result = await invoke<ModInstallResult>("modrinth_install", { buildId: activeBuild.id, projectId: hit.projectId });
      setHits((old) => old.map((h) => (h.projectId === hit.projectId ? { ...h, installed: true } : h)));
      await listMods();
      const deps = Array.isArray(result.dependenciesAdded) ? result.dependenciesAdded.length : 0;
      onToast(`${hit.title} ${result.versionNumber}${deps > 0 ? ` (+${deps} dep)` : ""}`);
    } catch (e) {
      onToast(errorText(e), "err");
    } finally {
      setInstalling(null);
    }
  };

  const deleteBuild = async () => {
    const gone = activeBuild.id;
    try {
      const remaining = await invoke<BuildProfile[]>("delete_build", { buildId: gone });
      // The delete button goes with the build: the focus moves to the build that followed it,
      // else to the new-build button.
      const at = builds.findIndex((b) => b.id === gone);
      const after = builds.slice(at + 1).find((b) => remaining.some((r) => r.id === b.id));
      focusAfterDelete.current = after?.id ?? NEW_BUILD;
      onBuildsChanged(remaining, "default-12111");
      onToast(pick(lang, "Сборка удалена", "Build deleted"));
    } catch (e) {
      onToast(errorText(e), "err");
    }
  };

  const createBuild = async () => {
    setCreating(true);
    try {
      const created = await invoke<BuildProfile>("create_build", { name: newName, edition: newEdition });
      const list = await invoke<BuildProfile[]>("get_builds");
      onBuildsChanged(list, created.id);
      setDialogOpen(false);
      setNewName("");
      onToast(pick(lang, `Сборка «${created.name}» создана`, `Build "${created.name}" created`));
    } catch (e) {
      onToast(errorText(e), "err");
    } finally {
      setCreating(false);
    }
  };

  const selectBuild = (id: string) => {
    onSelectBuild(id);
    setView("mods");
  };

  // A mod present both switched on and off keeps two rows with keys of their own.
  const rowKeys = useMemo(() => {
    const seen = new Map<string, number>();
    return mods.map((mod) => {
      const key = trackingKey(mod.filename);
      const n = seen.get(key) ?? 0;
      seen.set(key, n + 1);
      return n === 0 ? key : `${key}\u0000${n}`;
    });
  }, [mods]);

  const spinner = (
    <div className="flex flex-1 items-center justify-center py-8">
      <LoaderCircle size={20} className="animate-spin text-[#7cf5a8]" data-testid="spinner" />
    </div>
  );

  return (
    <div className="flex h-full min-h-0 flex-col gap-4">
      <div className="flex min-h-[30px] min-w-0 shrink-0 items-start gap-1.5">
        {/* Two lines of pills at most, scrolling beyond, so the mod list keeps its room; the new
            build button stays beside them. */}
        <div data-testid="build-pills" className="vx-scroll vx-pill-row -m-1 flex min-w-0 flex-wrap content-start gap-1.5 p-1">
          {builds.map((b) => (
            <button
              key={b.id}
              ref={(el) => {
                if (el) pillRefs.current.set(b.id, el);
                else pillRefs.current.delete(b.id);
              }}
              type="button"
              title={b.name}
              disabled={!buildChoiceReady}
              onClick={() => selectBuild(b.id)}
              className={`vx-pill max-w-full truncate rounded-xl px-3 py-1.5 text-xs font-medium${b.id === activeBuild.id ? " active" : ""}`}
            >
              {b.name}
            </button>
          ))}
        </div>
        <button
          ref={newBuildButton}
          type="button"
          onClick={() => setDialogOpen(true)}
          className="shrink-0 whitespace-nowrap rounded-xl border border-[#7cf5a8]/35 bg-[#7cf5a8]/10 px-3 py-1.5 text-xs font-semibold text-[#7cf5a8] transition-colors hover:bg-[#7cf5a8]/20"
        >
          {t.createBuild}
        </button>
      </div>

      {view === "mods" ? (
        <section className="vx-surface flex min-h-0 flex-1 flex-col gap-3 rounded-2xl p-5">
          <div className="flex items-center justify-between gap-3">
            <div className="flex min-w-0 items-center gap-2.5">
              <h2 title={activeBuild.name} className="min-w-0 truncate text-lg font-bold text-white">
                {activeBuild.name}
              </h2>
              <span className="shrink-0 rounded-md border border-[#7cf5a8]/25 bg-[#7cf5a8]/10 px-2 py-0.5 text-[11px] font-medium text-[#7cf5a8]">
                {activeBuild.edition === "vanilla" ? "Vanilla 1.21.11" : `Fabric ${activeBuild.edition}`}
              </span>
            </div>
            <div className="flex shrink-0 items-center gap-2">
              <button
                type="button"
                onClick={() => setView("modrinth")}
                className="vx-accent-btn flex items-center gap-1.5 rounded-xl px-3 py-1.5 text-xs font-bold"
              >
                <Plus size={14} />
                {stripLead(t.addModrinth, "+")}
              </button>
              <button
                type="button"
                disabled={importing}
                onClick={() => void importPack()}
                className="flex items-center gap-1.5 rounded-xl border border-white/10 bg-white/[0.05] px-3 py-1.5 text-xs font-medium text-[#dce8e4] transition-colors hover:bg-white/10 disabled:opacity-60"
              >
                {importing ? <LoaderCircle size={14} className="animate-spin" /> : <PackagePlus size={14} />}
                {t.importMrpack}
              </button>
              <button
                type="button"
                onClick={openModsFolder}
                className="flex items-center gap-1.5 rounded-xl border border-white/10 bg-white/[0.05] px-3 py-1.5 text-xs font-medium text-[#dce8e4] transition-colors hover:bg-white/10"
              >
                <FolderOpen size={14} />
                {t.openModsFolder}
              </button>
              {!activeBuild.isDefault && (
                <button
                  type="button"
                  title="Delete build"
                  onClick={() => void deleteBuild()}
                  className="flex h-[30px] w-[30px] items-center justify-center rounded-xl border border-[#ef4444]/30 bg-[#ef4444]/10 text-[#fecaca] transition-colors hover:bg-[#ef4444]/25"
                >
                  <Trash2 size={14} />
                </button>
              )}
            </div>
          </div>

          <div className="vx-scroll flex min-h-0 flex-1 flex-col gap-1.5 pr-1" data-testid="mod-list">
            {listing && listedFor !== activeBuild.id ? (
              spinner
            ) : mods.length === 0 ? (
              <div className="flex flex-1 flex-col items-center justify-center gap-2 py-8 text-xs text-[#738782]">
                <Boxes size={28} className="opacity-40" />
                {t.noModsYet}
              </div>
            ) : (
              mods.map((mod, i) => (
                <div
                  key={rowKeys[i]}
                  data-testid="mod-row"
                  className="flex items-center gap-3 rounded-xl border border-white/[0.06] bg-white/[0.03] px-3 py-2"
                >
                  <div className="min-w-0 flex-1">
                    <div className="flex items-center gap-2">
                      <span className={`truncate text-xs font-medium ${mod.enabled ? "text-white" : "text-[#738782] line-through"}`}>{mod.name}</span>
                      {mod.isCore && (
                        <span className="shrink-0 rounded-md bg-[#7cf5a8]/15 px-1.5 py-px text-[9px] font-bold uppercase tracking-wide text-[#7cf5a8]">
                          {t.requiredCore}
                        </span>
                      )}
                    </div>
                    <div className="truncate text-[10px] text-[#7f948e]">{modSubtitle(mod)}</div>
                  </div>
                  <button
                    type="button"
                    aria-label="Toggle mod"
                    data-on={mod.enabled ? "true" : "false"}
                    disabled={mod.isCore}
                    onClick={() => void toggleMod(mod)}
                    className={`vx-switch${mod.isCore ? " opacity-50 disabled:cursor-not-allowed" : ""}`}
                  />
                  {!mod.isCore && (
                    <button
                      type="button"
                      data-testid="remove-mod"
                      onClick={() => void removeMod(mod)}
                      className="rounded-lg p-1.5 text-[#849993] transition-colors hover:bg-[#ef4444]/15 hover:text-[#fecaca]"
                    >
                      <Trash2 size={14} />
                    </button>
                  )}
                </div>
              ))
            )}
          </div>
        </section>
      ) : (
        <section className="vx-surface flex min-h-0 flex-1 flex-col gap-3 rounded-2xl p-5">
          <div className="flex items-center gap-3">
            <button
              type="button"
              onClick={() => setView("mods")}
              className="flex shrink-0 items-center gap-1.5 rounded-xl border border-white/10 bg-white/[0.05] px-3 py-2 text-xs font-medium text-[#dce8e4] transition-colors hover:bg-white/10"
            >
              <ArrowLeft size={14} />
              {stripLead(t.backToBuild, "←")}
            </button>
            <div className="relative flex-1">
              <Search size={14} className="pointer-events-none absolute left-3 top-1/2 -translate-y-1/2 text-[#738782]" />
              <input
                type="text"
                autoFocus
                value={query}
                onChange={(e) => setQuery(e.target.value)}
                placeholder={t.searchModrinth}
                className={`${FIELD} w-full py-2 pl-9 pr-3`}
              />
            </div>
          </div>

          <div className="vx-scroll flex min-h-0 flex-1 flex-col gap-1.5 pr-1" data-testid="hit-list">
            {searching && hits.length === 0
              ? spinner
              : hits.map((hit, i) => (
                  <div
                    key={`${hit.projectId}-${i}`}
                    data-testid="hit-row"
                    className="flex items-center gap-3 rounded-xl border border-white/[0.06] bg-white/[0.03] px-3 py-2"
                  >
                    <div className="flex h-11 w-11 shrink-0 items-center justify-center overflow-hidden rounded-lg bg-black/40 text-[#738782]">
                      {hit.iconUrl !== null ? (
                        <img src={hit.iconUrl} alt="" loading="lazy" className="h-full w-full object-cover" />
                      ) : (
                        <Boxes size={20} />
                      )}
                    </div>
                    <div className="min-w-0 flex-1">
                      <div className="flex items-center gap-2">
                        <span className="truncate text-xs font-semibold text-white">{hit.title}</span>
                        <span className="flex shrink-0 items-center gap-0.5 text-[10px] text-[#7f948e]">
                          <Download size={11} />
                          {formatDownloads(hit.downloads)}
                        </span>
                      </div>
                      <div className="truncate text-[11px] text-[#9eb2ac]">{hit.description}</div>
                    </div>
                    {hit.installed ? (
                      <span className="flex shrink-0 items-center gap-1 rounded-lg border border-[#7cf5a8]/30 bg-[#7cf5a8]/10 px-2.5 py-1 text-[11px] font-medium text-[#7cf5a8]">
                        <Check size={12} />
                        {t.inBuild}
                      </span>
                    ) : hit.conflictReason !== null ? (
                      <span
                        title={hit.conflictReason}
                        className="flex shrink-0 cursor-help items-center gap-1 rounded-lg border border-amber-400/30 bg-amber-400/10 px-2.5 py-1 text-[11px] font-medium text-amber-300"
                      >
                        <TriangleAlert size={12} />
                        {t.conflict}
                      </span>
                    ) : (
                      <button
                        type="button"
                        disabled={installing === hit.projectId}
                        onClick={() => void install(hit)}
                        className="vx-accent-btn flex shrink-0 items-center gap-1 rounded-lg px-2.5 py-1 text-[11px] font-bold"
                      >
                        {installing === hit.projectId ? <LoaderCircle size={12} className="animate-spin" /> : <Plus size={12} />}
                        {installing === hit.projectId ? t.adding : t.add}
                      </button>
                    )}
                  </div>
                ))}
            {hits.length > 0 && (
              <div className="flex justify-center py-2">
                <button
                  type="button"
                  disabled={searching}
                  onClick={() => void search(query, offset + PAGE_SIZE, true)}
                  className="flex items-center gap-1.5 rounded-xl border border-white/10 bg-white/[0.05] px-4 py-1.5 text-xs font-medium text-[#dce8e4] transition-colors hover:bg-white/10 disabled:opacity-60"
                >
                  {searching && <LoaderCircle size={13} className="animate-spin" />}
                  {t.loadMore}
                </button>
              </div>
            )}
          </div>
        </section>
      )}

      {dialogOpen && (
        <NewBuildModal
          lang={lang}
          name={newName}
          onName={setNewName}
          edition={newEdition}
          onEdition={setNewEdition}
          creating={creating}
          onClose={() => setDialogOpen(false)}
          onSubmit={() => void createBuild()}
        />
      )}
    </div>
  );
}
