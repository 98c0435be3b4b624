import { useCallback, useEffect, useRef, useState } from "react";
import type { FormEvent } from "react";
import { checkUpdate, invoke, listen } from "./bridge";
import { langOf, pick, translations } from "./i18n";
import {
  EMPTY_WARDROBE,
  FALLBACK_BUILD,
  INITIAL_SETTINGS,
  type AccountProfile,
  type BuildProfile,
  type ChangelogEntry,
  type FriendEntry,
  type LauncherSettings,
  type LaunchProgress,
  type TabId,
  type Toast,
  type ToastKind,
  type WardrobeState,
} from "./types";
import { errorText, nonEmptyText, trimWs } from "./text";
import { afterRead, takeNewer, type SettingsCopy } from "./settingsCopy";
import TitleBar from "./components/TitleBar";
import NavRail from "./components/NavRail";
import ToastView from "./components/ToastView";
import TipLayer from "./components/TipLayer";
import AccountModal from "./components/AccountModal";
import PlayScreen from "./screens/PlayScreen";
import WardrobeScreen, { type WardrobeStatus } from "./screens/WardrobeScreen";
import BuildsScreen from "./screens/BuildsScreen";
import ProfileScreen from "./screens/ProfileScreen";
import SettingsScreen from "./screens/SettingsScreen";

export const TOAST_MS = 3600;
export const FRIENDS_POLL_MS = 30_000;
// A start-up read that fails is tried again after these pauses, doubling up to the last.
export const RETRY_FIRST_MS = 1000;
export const RETRY_MAX_MS = 30_000;
// The back end emits it after each save of the settings it makes on its own.
export const SETTINGS_CHANGED = "settings-changed";

interface UpdateOfferState {
  version: string;
  install: () => Promise<void>;
}

type Answer = Record<string, unknown> | null | undefined;

function asObject(value: unknown): Record<string, unknown> {
  return value !== null && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
}

// Wardrobe fields of the wrong type read as nothing worn.
export function wardrobeFromAnswer(value: unknown): WardrobeState {
  const w = asObject(value);
  const num = (v: unknown) => (typeof v === "number" ? v : -1);
  const txt = (v: unknown) => (typeof v === "string" ? v : "");
  return {
    wings: num(w.wings),
    bodywear: num(w.bodywear),
    hat: num(w.hat),
    cape: num(w.cape),
    watch: txt(w.watch),
    pet: txt(w.pet),
  };
}

export function activeBuildOf(builds: BuildProfile[], activeBuildId: string): BuildProfile {
  return builds.find((b) => b.id === activeBuildId) ?? builds[0] ?? FALLBACK_BUILD;
}

export function mcNickOf(settings: LauncherSettings): string {
  if (settings.accountType === "microsoft" && nonEmptyText(settings.msUsername)) return settings.msUsername;
  return nonEmptyText(settings.nickname) ? settings.nickname : "Player";
}

export default function LauncherApp() {
  const [activeTab, setActiveTab] = useState<TabId>("play");
  const [copy, setCopy] = useState<SettingsCopy>({ shown: INITIAL_SETTINGS, known: INITIAL_SETTINGS });
  const settings = copy.shown;
  const [builds, setBuilds] = useState<BuildProfile[]>([FALLBACK_BUILD]);
  const [profile, setProfile] = useState<AccountProfile | null>(null);
  const [friends, setFriends] = useState<FriendEntry[]>([]);
  const [friendRequests, setFriendRequests] = useState<string[]>([]);
  const [changelog, setChangelog] = useState<ChangelogEntry[]>([]);
  const [wardrobe, setWardrobe] = useState<WardrobeState>(EMPTY_WARDROBE);
  // Until the stored selection has been read, a press would save a record over it.
  const [wardrobeStatus, setWardrobeStatus] = useState<WardrobeStatus>("loading");
  const [isLaunching, setIsLaunching] = useState(false);
  const [isRunning, setIsRunning] = useState(false);
  const [progress, setProgress] = useState<LaunchProgress | null>(null);
  const [accountModalOpen, setAccountModalOpen] = useState(false);
  const [nicknameDraft, setNicknameDraft] = useState("");
  const [msLoginPending, setMsLoginPending] = useState(false);
  const [updateOffer, setUpdateOffer] = useState<UpdateOfferState | null>(null);
  const [isUpdating, setIsUpdating] = useState(false);
  const [toast, setToast] = useState<Toast | null>(null);
  // Whether the back end's settings and build list have arrived: until then the controls that
  // would save show the initial values, and a save from them would overwrite the stored ones.
  const [settingsLoaded, setSettingsLoaded] = useState(false);
  const [buildsLoaded, setBuildsLoaded] = useState(false);

  // Mirrors of the launch state, so two presses within one frame still start one launch.
  const launchBusy = useRef(false);
  // The newest copy, for answers that arrive between renders; the fields whose save has not
  // been answered; the read of the stored record under way, and whether another one is wanted.
  const copyRef = useRef(copy);
  const pendingKeys = useRef(new Map<string, number>());
  const reading = useRef<Promise<void> | null>(null);
  const readAgain = useRef(false);
  const alive = useRef(true);
  const wardrobeReady = useRef(false);
  const wardrobeRetrying = useRef(false);

  const applyCopy = useCallback((next: SettingsCopy) => {
    copyRef.current = next;
    setCopy(next);
  }, []);
  const markPending = useCallback((keys: string[], by: number) => {
    for (const key of keys) {
      const n = (pendingKeys.current.get(key) ?? 0) + by;
      if (n > 0) pendingKeys.current.set(key, n);
      else pendingKeys.current.delete(key);
    }
  }, []);
  const setWardrobeState = useCallback((status: WardrobeStatus) => {
    wardrobeReady.current = status === "ready";
    setWardrobeStatus(status);
  }, []);

  const lang = langOf(settings.language);
  const t = translations[lang];
  const activeBuild = activeBuildOf(builds, settings.activeBuildId);

  const onToast = useCallback((msg: string, type: ToastKind = "ok") => setToast({ msg, type }), []);
  const dismissToast = useCallback(() => setToast(null), []);

  useEffect(() => {
    if (!toast) return;
    const timer = setTimeout(() => setToast(null), TOAST_MS);
    return () => clearTimeout(timer);
  }, [toast]);

  const refreshFriendsStep = useCallback(async () => {
    const answer = asObject(await invoke<Answer>("fetch_friends"));
    if (answer.ok !== true) return;
    setFriends(Array.isArray(answer.friends) ? (answer.friends as FriendEntry[]) : []);
    setFriendRequests(Array.isArray(answer.requests) ? (answer.requests as string[]) : []);
  }, []);

  // Reads the stored record into the page's copy; rejects with the command's error.
  const readSettings = useCallback(async (): Promise<LauncherSettings> => {
    const stored = await invoke<LauncherSettings>("get_settings");
    applyCopy(afterRead(copyRef.current, stored, pendingKeys.current.keys()));
    setSettingsLoaded(true);
    return stored;
  }, [applyCopy]);

  // A silent read after the back end saved on its own; reads asked for meanwhile make one more.
  const rereadSettings = useCallback((): Promise<void> => {
    if (reading.current) {
      readAgain.current = true;
      return reading.current;
    }
    const run = (async () => {
      do {
        readAgain.current = false;
        try {
          await readSettings();
        } catch {
          // silent, as every read of the account is
        }
      } while (readAgain.current && alive.current);
      reading.current = null;
    })();
    reading.current = run;
    return run;
  }, [readSettings]);

  const readWardrobe = useCallback(async (): Promise<boolean> => {
    try {
      const worn = asObject(await invoke<Answer>("fetch_wardrobe"));
      if (worn.ok !== true) return false;
      setWardrobe(wardrobeFromAnswer(worn.wardrobe));
      setWardrobeState("ready");
      return true;
    } catch {
      return false;
    }
  }, [setWardrobeState]);

  // Runs `step` until it succeeds, with a growing pause between tries, while the page lives.
  const retry = useCallback(async (step: () => Promise<boolean>) => {
    for (let pause = RETRY_FIRST_MS; alive.current; pause = Math.min(pause * 2, RETRY_MAX_MS)) {
      await new Promise((resolve) => setTimeout(resolve, pause));
      if (!alive.current || (await step())) return;
    }
  }, []);

  const retryWardrobe = useCallback(() => {
    if (wardrobeRetrying.current) return;
    wardrobeRetrying.current = true;
    void retry(() => (wardrobeReady.current ? Promise.resolve(true) : readWardrobe())).finally(() => {
      wardrobeRetrying.current = false;
    });
  }, [retry, readWardrobe]);

  // Answers whether the settings were read; a wardrobe left unread is retried on its own.
  const refreshAccount = useCallback(async (): Promise<boolean> => {
    let settingsRead = false;
    setWardrobeState("loading");
    try {
      const loaded = await readSettings();
      settingsRead = true;
      setNicknameDraft(loaded.nickname ?? "");
      const me = asObject(await invoke<Answer>("fetch_profile"));
      if (me.ok === true) {
        const login = nonEmptyText(me.login) ? me.login : nonEmptyText(loaded.globalsLogin) ? loaded.globalsLogin : "";
        setProfile({ login });
      } else {
        setProfile(null);
      }
      await refreshFriendsStep();
      await readWardrobe();
    } catch {
      // The account reads fail silently; whatever was applied stays.
    }
    if (!wardrobeReady.current) {
      setWardrobeState("failed");
      if (settingsRead) retryWardrobe();
    }
    return settingsRead;
  }, [readSettings, refreshFriendsStep, readWardrobe, retryWardrobe, setWardrobeState]);

  const onAuthChanged = useCallback(async () => {
    await refreshAccount();
  }, [refreshAccount]);

  const refreshFriends = useCallback(async () => {
    try {
      await refreshFriendsStep();
    } catch {
      // The friends poll is silent.
    }
  }, [refreshFriendsStep]);

  const readBuilds = useCallback(async (): Promise<boolean> => {
    try {
      const list = await invoke<unknown>("get_builds");
      if (!alive.current) return true;
      if (Array.isArray(list) && list.length > 0) setBuilds(list as BuildProfile[]);
      setBuildsLoaded(true);
      return true;
    } catch {
      return false;
    }
  }, []);

  useEffect(() => {
    alive.current = true;
    (async () => {
      // A read that fails is tried again in the background; the chain goes on meanwhile.
      if (!(await readBuilds())) void retry(readBuilds);
      if (!alive.current) return;
      if (!(await refreshAccount())) void retry(refreshAccount);
      try {
        const log = await invoke<unknown>("fetch_changelog");
        if (alive.current && Array.isArray(log)) setChangelog(log as ChangelogEntry[]);
      } catch {
        // silent
      }
      try {
        const offer = await checkUpdate();
        if (alive.current && offer) setUpdateOffer({ version: offer.version, install: () => offer.downloadAndInstall() });
      } catch {
        // silent
      }
    })();

    const poll = setInterval(() => void refreshFriends(), FRIENDS_POLL_MS);

    const unlisteners: Promise<() => void>[] = [
      listen<LaunchProgress>("launch-progress", (payload) => setProgress(payload)),
      listen<string>("game-state", (payload) => {
        launchBusy.current = payload === "running";
        setIsLaunching(false);
        if (payload === "running") {
          setIsRunning(true);
        } else {
          setIsRunning(false);
          setProgress(null);
        }
      }),
      listen<null>(SETTINGS_CHANGED, () => void rereadSettings()),
    ];
    return () => {
      alive.current = false;
      clearInterval(poll);
      for (const u of unlisteners) u.then((stop) => stop()).catch(() => undefined);
    };
  }, [readBuilds, refreshAccount, refreshFriends, rereadSettings, retry]);

  // The merge starts from the settings of this render, as shown, with what the back end stored
  // since then taken in. Answers whether it was saved.
  const patchSettings = useCallback(
    async (patch: Partial<LauncherSettings>): Promise<boolean> => {
      if (!settingsLoaded) return false;
      const keys = Object.keys(patch);
      const base = copyRef.current.known;
      const merged = takeNewer({ ...copy.shown, ...patch } as LauncherSettings, copy.known, base, keys);
      applyCopy({ shown: merged, known: base });
      markPending(keys, 1);
      try {
        // A read of fields the back end saved on its own comes first: the record sent must not
        // put back older values than the stored ones.
        let record = merged;
        if (reading.current) {
          await reading.current;
          record = takeNewer(merged, base, copyRef.current.known, keys);
        }
        const sentOn = copyRef.current.known;
        const saved = await invoke<LauncherSettings>("update_settings", { settings: record });
        const now = copyRef.current.known;
        if (now === sentOn) {
          applyCopy({ shown: saved, known: saved });
        } else {
          // A read came in while this save was on its way: which of them the file holds last is
          // not known here, so the answer keeps the read's news and the store is read again.
          applyCopy({ shown: takeNewer(saved, sentOn, now, keys), known: now });
          void rereadSettings();
        }
        return true;
      } catch (e) {
        onToast(errorText(e), "err");
        return false;
      } finally {
        markPending(keys, -1);
      }
    },
    [copy, settingsLoaded, applyCopy, markPending, rereadSettings, onToast],
  );

  const onPatchSettings = useCallback(
    async (patch: Partial<LauncherSettings>) => {
      await patchSettings(patch);
    },
    [patchSettings],
  );

  const onToggleIncognito = useCallback(
    async (enabled: boolean) => {
      if (!settingsLoaded) return;
      const now = copyRef.current;
      applyCopy({ ...now, shown: { ...now.shown, incognito: enabled } });
      markPending(["incognito"], 1);
      try {
        await invoke("set_incognito_remote", { enabled });
      } catch (e) {
        onToast(errorText(e), "err");
      } finally {
        markPending(["incognito"], -1);
      }
    },
    [settingsLoaded, applyCopy, markPending, onToast],
  );

  const buildChoiceReady = settingsLoaded && buildsLoaded;
  const onSelectBuild = useCallback(
    (id: string) => {
      if (buildChoiceReady) void onPatchSettings({ activeBuildId: id });
    },
    [buildChoiceReady, onPatchSettings],
  );

  const onSaveWardrobe = useCallback(
    async (next: WardrobeState) => {
      if (!wardrobeReady.current) return;
      setWardrobe(next);
      try {
        await invoke("save_wardrobe", { wardrobe: next });
      } catch (e) {
        onToast(errorText(e), "err");
      }
    },
    [onToast],
  );

  // The list comes from the back end, so the pills may be pressed from now on.
  const onBuildsChanged = useCallback(
    (list: BuildProfile[], id?: string) => {
      setBuilds(list);
      setBuildsLoaded(true);
      if (id !== undefined) {
        const now = copyRef.current;
        applyCopy({ ...now, shown: { ...now.shown, activeBuildId: id } });
      }
    },
    [applyCopy],
  );

  const onOpenAccountModal = useCallback(() => {
    if (!settingsLoaded) return;
    setNicknameDraft(settings.nickname ?? "");
    setAccountModalOpen(true);
  }, [settings.nickname, settingsLoaded]);

  const onLaunch = useCallback(async () => {
    if (launchBusy.current || isLaunching || isRunning) return;
    launchBusy.current = true;
    setIsLaunching(true);
    setProgress({ step: pick(lang, "Подготовка...", "Preparing..."), percent: 4 });
    try {
      await invoke("launch_minecraft");
    } catch (e) {
      launchBusy.current = false;
      setIsLaunching(false);
      setProgress(null);
      onToast(errorText(e), "err");
    }
  }, [isLaunching, isRunning, lang, onToast]);

  const onMicrosoftLogin = useCallback(async () => {
    setMsLoginPending(true);
    try {
      // The back end saved the account and announced it; the page reads it on that.
      const account = asObject(await invoke<Answer>("microsoft_login"));
      setAccountModalOpen(false);
      const username = String(account.username ?? "");
      onToast(pick(lang, `Выполнен вход: ${username}`, `Signed in as ${username}`));
    } catch (e) {
      onToast(errorText(e), "err");
    } finally {
      setMsLoginPending(false);
    }
  }, [lang, onToast]);

  const onOfflineSubmit = useCallback(
    async (event?: FormEvent) => {
      event?.preventDefault();
      const nick = trimWs(nicknameDraft);
      if (!nick) return;
      // A failed save keeps its error toast and the dialog, rather than reporting success.
      if (!(await patchSettings({ accountType: "offline", nickname: nick }))) return;
      setAccountModalOpen(false);
      onToast(pick(lang, `Оффлайн ник: ${nick}`, `Offline nickname: ${nick}`));
    },
    [nicknameDraft, patchSettings, lang, onToast],
  );

  const onInstallUpdate = useCallback(async () => {
    if (!updateOffer || isUpdating) return;
    setIsUpdating(true);
    try {
      await updateOffer.install();
    } catch (e) {
      onToast(errorText(e), "err");
      setIsUpdating(false);
    }
  }, [updateOffer, isUpdating, onToast]);

  const mcNick = mcNickOf(settings);
  const msUuid = settings.accountType === "microsoft" ? settings.msUuid : null;

  return (
    <div className="flex h-full w-full flex-col overflow-hidden select-none border border-white/[0.08] bg-[#080b0c] text-[#f3f7f5]">
      <TitleBar lang={lang} updateVersion={updateOffer?.version ?? null} isUpdating={isUpdating} onInstallUpdate={onInstallUpdate} />
      <div className="flex min-h-0 flex-1">
        <NavRail lang={lang} t={t} activeTab={activeTab} onSelect={setActiveTab} />
        <main className="flex min-h-0 min-w-0 flex-1 flex-col overflow-hidden p-5">
          {activeTab === "play" && (
            <PlayScreen
              lang={lang}
              settings={settings}
              builds={builds}
              activeBuild={activeBuild}
              buildChoiceReady={buildChoiceReady}
              settingsReady={settingsLoaded}
              onSelectBuild={onSelectBuild}
              onOpenAccountModal={onOpenAccountModal}
              onLaunch={onLaunch}
              isLaunching={isLaunching}
              isRunning={isRunning}
              progress={progress}
              changelog={changelog}
              friends={friends}
              onGoProfile={() => setActiveTab("profile")}
            />
          )}
          {activeTab === "wardrobe" && (
            <WardrobeScreen lang={lang} mcNick={mcNick} msUuid={msUuid} wardrobe={wardrobe} status={wardrobeStatus} onSaveWardrobe={onSaveWardrobe} onToast={onToast} />
          )}
          {activeTab === "builds" && (
            <BuildsScreen
              lang={lang}
              builds={builds}
              activeBuild={activeBuild}
              buildChoiceReady={buildChoiceReady}
              onSelectBuild={onSelectBuild}
              onBuildsChanged={onBuildsChanged}
              onToast={onToast}
            />
          )}
          {activeTab === "profile" && (
            <ProfileScreen
              lang={lang}
              settings={settings}
              profile={profile}
              friends={friends}
              friendRequests={friendRequests}
              onAuthChanged={onAuthChanged}
              onFriendsChanged={refreshFriends}
              onToast={onToast}
            />
          )}
          {activeTab === "settings" && (
            <SettingsScreen lang={lang} settings={settings} ready={settingsLoaded} onPatchSettings={onPatchSettings} onToggleIncognito={onToggleIncognito} onToast={onToast} />
          )}
        </main>
      </div>
      {accountModalOpen && (
        <AccountModal
          lang={lang}
          nicknameDraft={nicknameDraft}
          onNicknameDraft={setNicknameDraft}
          msLoginPending={msLoginPending}
          onClose={() => setAccountModalOpen(false)}
          onMicrosoftLogin={onMicrosoftLogin}
          onOfflineSubmit={onOfflineSubmit}
        />
      )}
      {toast && <ToastView toast={toast} onDismiss={dismissToast} />}
      <TipLayer />
    </div>
  );
}
