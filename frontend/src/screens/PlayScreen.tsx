import { useEffect, useRef } from "react";
import { ChevronRight, Cpu, LoaderCircle, Play, ShieldCheck, Sparkles, User, Users } from "lucide-react";
import { gbUnit, pick, translations } from "../i18n";
import type { BuildProfile, ChangelogEntry, ChangelogItem, FriendEntry, Lang, LauncherSettings, LaunchProgress } from "../types";
import { formatGb, nonEmptyText } from "../text";

export interface PlayScreenProps {
  lang: Lang;
  settings: LauncherSettings;
  builds: BuildProfile[];
  activeBuild: BuildProfile;
  // Whether the settings (and, for the build pills, the build list) have arrived: before, the
  // pills and the account chip are shown but cannot be pressed.
  buildChoiceReady: boolean;
  settingsReady: boolean;
  onSelectBuild: (id: string) => void;
  onOpenAccountModal: () => void;
  onLaunch: () => void;
  isLaunching: boolean;
  isRunning: boolean;
  progress: LaunchProgress | null;
  changelog: ChangelogEntry[];
  friends: FriendEntry[];
  onGoProfile: () => void;
}

export function editionBadge(edition: string): string {
  return edition === "vanilla" ? "Vanilla 1.21.11" : `Fabric ${edition} · v2.26.0`;
}

function itemText(item: ChangelogItem, lang: Lang): string {
  const first = lang === "en" ? item?.en : item?.ru;
  const second = lang === "en" ? item?.ru : item?.en;
  if (nonEmptyText(first)) return first;
  if (nonEmptyText(second)) return second;
  return "";
}

export default function PlayScreen(props: PlayScreenProps) {
  const { lang, settings, builds, activeBuild, isLaunching, isRunning, progress, changelog, friends } = props;
  const t = translations[lang];
  const isMicrosoft = settings.accountType === "microsoft" && nonEmptyText(settings.msUsername);
  const shownName = isMicrosoft ? (settings.msUsername as string) : nonEmptyText(settings.nickname) ? settings.nickname : "Player";
  const newest = changelog.length > 0 ? changelog[0] : undefined;
  const items = newest && Array.isArray(newest.items) && newest.items.length > 0 ? newest.items.slice(0, 6) : null;
  const online = friends.filter((f) => f.online === true);
  const showProgress = progress !== null && (isLaunching || progress.percent > 0);
  const fill = progress ? Math.min(100, Math.max(2, progress.percent)) : 0;
  const playDisabled = isLaunching || isRunning;

  // A disabled button drops the focus; once the launch has ended the focus comes back to Play,
  // unless the player has put it somewhere else meanwhile.
  const playButton = useRef<HTMLButtonElement>(null);
  const wasDisabled = useRef(playDisabled);
  useEffect(() => {
    const ended = wasDisabled.current && !playDisabled;
    wasDisabled.current = playDisabled;
    const focused = document.activeElement;
    if (ended && (focused === null || focused === document.body)) playButton.current?.focus();
  }, [playDisabled]);

  return (
    <div className="flex h-full min-h-0 flex-col gap-4">
      <section className="vx-hero relative flex min-h-[296px] shrink-0 flex-col justify-between overflow-hidden rounded-2xl p-5">
        <img
          src="/hero-bg.jpg"
          alt=""
          draggable={false}
          className="pointer-events-none absolute inset-0 h-full w-full select-none object-cover object-center opacity-55"
        />
        <div
          className="pointer-events-none absolute inset-0"
          style={{ background: "linear-gradient(110deg, rgba(8,11,12,0.92) 0%, rgba(8,11,12,0.74) 48%, rgba(8,11,12,0.52) 100%)" }}
        />
        <div
          className="pointer-events-none absolute inset-0"
          style={{ background: "linear-gradient(180deg, rgba(8,11,12,0.35) 0%, rgba(8,11,12,0.08) 45%, rgba(8,11,12,0.9) 100%)" }}
        />

        <div className="relative flex items-center justify-between gap-3">
          {/* At most two lines of pills; more scroll inside the row, so Play and the cards below
              stay in the window however many builds there are. The inner spacing keeps the focus
              ring inside the row's clip. */}
          <div data-testid="build-pills" className="vx-scroll vx-pill-row -m-1 flex min-w-0 max-w-[68%] flex-wrap content-start gap-1.5 p-1">
            {builds.map((b) => (
              <button
                key={b.id}
                type="button"
                title={b.name}
                disabled={!props.buildChoiceReady}
                onClick={() => props.onSelectBuild(b.id)}
                className={`vx-pill max-w-full truncate rounded-xl px-3 py-1.5 text-xs font-medium backdrop-blur-md${b.id === activeBuild.id ? " active" : ""}`}
              >
                {b.name}
              </button>
            ))}
          </div>
          <button
            type="button"
            data-testid="account-chip"
            disabled={!props.settingsReady}
            onClick={props.onOpenAccountModal}
            className="flex shrink-0 items-center gap-2.5 rounded-xl border border-white/15 bg-black/55 px-3 py-1.5 backdrop-blur-md transition-colors enabled:hover:bg-black/75"
          >
            <span className="flex h-6 w-6 items-center justify-center rounded-lg border border-[#7cf5a8]/35 bg-[#7cf5a8]/15 text-[#7cf5a8]">
              {isMicrosoft ? <ShieldCheck size={14} data-icon="shield-check" /> : <User size={14} data-icon="user" />}
            </span>
            <span className="flex flex-col items-start text-left">
              <span className="max-w-[120px] truncate text-xs font-semibold text-[#f3f7f5]">{shownName}</span>
              <span className="text-[10px] text-[#9eb2ac]">{isMicrosoft ? t.licenseBadge : t.offlineBadge}</span>
            </span>
          </button>
        </div>

        <div className="relative my-4 flex items-center gap-4">
          <img
            src="/logo.png"
            alt="Vexorellium"
            draggable={false}
            className="h-14 w-14 rounded-2xl border border-white/15 bg-black/45 object-contain p-1.5 shadow-lg"
          />
          <div className="flex flex-col">
            <span className="mb-1.5 inline-flex w-fit rounded-full border border-[#7cf5a8]/30 bg-[#7cf5a8]/[0.12] px-2.5 py-0.5 text-[11px] font-medium text-[#7cf5a8]">
              {editionBadge(activeBuild.edition)}
            </span>
            <h1 className="text-2xl font-bold leading-none tracking-tight text-white">Vexorellium Client</h1>
          </div>
        </div>

        <div className="relative mt-1 flex items-end justify-between gap-4">
          <div className="flex min-w-0 flex-1 items-center gap-3">
            <button
              ref={playButton}
              type="button"
              data-testid="play"
              disabled={playDisabled}
              onClick={props.onLaunch}
              className="vx-accent-btn flex h-11 shrink-0 items-center gap-2.5 rounded-xl px-7 text-sm font-bold tracking-wide shadow-[0_6px_24px_rgba(124,245,168,0.22)]"
            >
              {isLaunching ? (
                <LoaderCircle size={17} className="animate-spin" />
              ) : (
                <Play size={16} fill={isRunning ? "currentColor" : "none"} />
              )}
              {isLaunching ? t.launching : isRunning ? t.running : t.play}
            </button>
            {showProgress && progress && (
              <div data-testid="launch-progress" className="min-w-[140px] max-w-[340px] flex-1">
                <div className="mb-1 flex items-center justify-between text-[11px] text-[#c7d7d2]">
                  <span className="mr-2 truncate">{progress.step}</span>
                  <span className="shrink-0 font-mono text-[#7cf5a8]">{progress.percent}%</span>
                </div>
                <div className="h-1.5 rounded-full bg-white/10">
                  <div
                    data-testid="launch-progress-fill"
                    className="h-full rounded-full bg-[#7cf5a8] transition-[width] duration-200"
                    style={{ width: `${fill}%` }}
                  />
                </div>
              </div>
            )}
          </div>
          <div className="flex shrink-0 items-center gap-1.5 rounded-xl border border-white/10 bg-black/50 px-3 py-1.5 text-xs text-[#b7cac4] backdrop-blur-md">
            <Cpu size={13} className="text-[#7cf5a8]" />
            {`RAM: ${formatGb(settings.ramMb)} ${gbUnit(lang)}`}
          </div>
        </div>
      </section>

      <div className="grid min-h-0 flex-1 grid-cols-12 gap-4">
        <section className="vx-surface col-span-7 flex min-h-0 flex-col rounded-2xl p-4">
          <div className="mb-3 flex h-[22px] items-center justify-between">
            <div className="flex items-center gap-2">
              <Sparkles size={15} className="text-[#7cf5a8]" />
              <h3 className="text-sm font-semibold text-white">{t.whatsNew}</h3>
            </div>
            {newest && (
              <span className="rounded-md border border-[#7cf5a8]/20 bg-[#7cf5a8]/10 px-2 py-0.5 text-[11px] font-medium text-[#7cf5a8]">
                v{newest.version}
              </span>
            )}
          </div>
          <div className="vx-scroll min-h-0 flex-1 space-y-2 pr-1">
            {items ? (
              items.map((item, i) => (
                <div key={i} className="flex gap-2.5">
                  <span className="mt-1.5 h-1.5 w-1.5 shrink-0 rounded-full bg-[#7cf5a8]" />
                  <span className="text-xs leading-relaxed text-[#bdd0ca]">{itemText(item, lang)}</span>
                </div>
              ))
            ) : (
              <p className="my-4 text-xs text-[#7c908b]">{pick(lang, "Загрузка списка изменений...", "Loading changelog...")}</p>
            )}
          </div>
        </section>

        <section className="vx-surface col-span-5 flex min-h-0 flex-col rounded-2xl p-4">
          <div className="mb-3 flex h-[22px] items-center justify-between">
            <div className="flex items-center gap-2">
              <Users size={15} className="text-[#7cf5a8]" />
              <h3 className="text-sm font-semibold text-white">{t.friendsOnline}</h3>
            </div>
            <button
              type="button"
              onClick={props.onGoProfile}
              className="flex items-center gap-0.5 text-[11px] text-[#8ea39d] transition-colors hover:text-[#7cf5a8]"
            >
              {t.allFriends}
              <ChevronRight size={13} />
            </button>
          </div>
          <div className="vx-scroll min-h-0 flex-1 space-y-2 pr-1">
            {online.length === 0 ? (
              <p className="px-2 text-center text-xs text-[#738782]">{t.noFriendsOnline}</p>
            ) : (
              online.map((f, i) => (
                <div key={`${f.login}-${i}`} className="flex items-center gap-2.5 rounded-xl border border-white/[0.06] bg-white/[0.03] px-3 py-2">
                  <span className="h-2 w-2 shrink-0 rounded-full bg-[#7cf5a8] shadow-[0_0_8px_#7cf5a8]" />
                  <div className="min-w-0">
                    <div className="truncate text-xs font-medium text-white">{nonEmptyText(f.nick) ? f.nick : f.login}</div>
                    {nonEmptyText(f.server) && <div className="truncate text-[10px] text-[#7f948e]">{f.server}</div>}
                  </div>
                </div>
              ))
            )}
          </div>
        </section>
      </div>
    </div>
  );
}
