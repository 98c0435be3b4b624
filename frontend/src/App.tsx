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
import TitleBar from "./components/TitleBar";
import NavRail from "./components/NavRail";
import ToastView from "./components/ToastView";
import AccountModal from "./components/AccountModal";
import PlayScreen from "./screens/PlayScreen";
import WardrobeScreen from "./screens/WardrobeScreen";
import BuildsScreen from "./screens/BuildsScreen";
import ProfileScreen from "./screens/ProfileScreen";
import SettingsScreen from "./screens/SettingsScreen";

export const TOAST_MS = 3600;
export const FRIENDS_POLL_MS = 30_000;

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
  const [settings, setSettings] = useState<LauncherSettings>(INITIAL_SETTINGS);
  const [builds, setBuilds] = useState<BuildProfile[]>([FALLBACK_BUILD]);
  const [profile, setProfile] = useState<AccountProfile | null>(null);
  const [friends, setFriends] = useState<FriendEntry[]>([]);
  const [friendRequests, setFriendRequests] = useState<string[]>([]);
  const [changelog, setChangelog] = useState<ChangelogEntry[]>([]);
  const [wardrobe, setWardrobe] = useState<WardrobeState>(EMPTY_WARDROBE);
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

  const lang = langOf(settings.language);
  const t = translations[lang];
  const activeBuild = activeBuildOf(builds, settings.activeBuildId);

  const onToast = useCallback((msg: string, type: ToastKind = "ok") => setToast({ msg, type }), []);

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

  const refreshAccount = useCallback(async () => {
    try {
      const loaded = await invoke<LauncherSettings>("get_settings");
      setSettings(loaded);
      setSettingsLoaded(true);
      setNicknameDraft(loaded.nickname ?? "");
      const me = asObject(await invoke<Answer>("fetch_profile"));
      if (me.ok === true) {
        const login = nonEmptyText(me.login) ? me.login : nonEmptyText(loaded.globalsLogin) ? loaded.globalsLogin : "";
        setProfile({ login });
      } else {
        setProfile(null);
      }
      await refreshFriendsStep();
      const worn = asObject(await invoke<Answer>("fetch_wardrobe"));
      if (worn.ok === true) setWardrobe(wardrobeFromAnswer(worn.wardrobe));
    } catch {
      // The account reads fail silently; whatever was applied stays.
    }
  }, [refreshFriendsStep]);

  const refreshFriends = useCallback(async () => {
    try {
      await refreshFriendsStep();
    } catch {
      // The friends poll is silent.
    }
  }, [refreshFriendsStep]);

  useEffect(() => {
    let gone = false;
    (async () => {
      try {
        const list = await invoke<unknown>("get_builds");
        if (!gone && Array.isArray(list) && list.length > 0) setBuilds(list as BuildProfile[]);
        if (!gone) setBuildsLoaded(true);
      } catch {
        // silent
      }
      if (gone) return;
      await refreshAccount();
      try {
        const log = await invoke<unknown>("fetch_changelog");
        if (!gone && Array.isArray(log)) setChangelog(log as ChangelogEntry[]);
      } catch {
        // silent
      }
      try {
        const offer = await checkUpdate();
        if (!gone && offer) setUpdateOffer({ version: offer.version, install: () => offer.downloadAndInstall() });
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
    ];
    return () => {
      gone = true;
      clearInterval(poll);
      for (const u of unlisteners) u.then((stop) => stop()).catch(() => undefined);
    };
  }, [refreshAccount, refreshFriends]);

  // The merge starts from the settings of this render, as shown. Answers whether it was saved.
  const patchSettings = useCallback(
    async (patch: Partial<LauncherSettings>): Promise<boolean> => {
      if (!settingsLoaded) return false;
      const merged = { ...settings, ...patch } as LauncherSettings;
      setSettings(merged);
      try {
        const saved = await invoke<LauncherSettings>("update_settings", { settings: merged });
        setSettings(saved);
        return true;
      } catch (e) {
        onToast(errorText(e), "err");
        return false;
      }
    },
    [settings, settingsLoaded, onToast],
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
      setSettings((s) => ({ ...s, incognito: enabled }));
      try {
        await invoke("set_incognito_remote", { enabled });
      } catch (e) {
        onToast(errorText(e), "err");
      }
    },
    [settingsLoaded, onToast],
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
      setWardrobe(next);
      try {
        await invoke("save_wardrobe", { wardrobe: next });
      } catch (e) {
        onToast(errorText(e), "err");
      }
    },
    [onToast],
  );

  const onBuildsChanged = useCallback((list: BuildProfile[], id?: string) => {
    setBuilds(list);
    if (id !== undefined) setSettings((s) => ({ ...s, activeBuildId: id }));
  }, []);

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
      const account = asObject(await invoke<Answer>("microsoft_login"));
      const loaded = await invoke<LauncherSettings>("get_settings");
      setSettings(loaded);
      setSettingsLoaded(true);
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
            <WardrobeScreen lang={lang} mcNick={mcNick} msUuid={msUuid} wardrobe={wardrobe} onSaveWardrobe={onSaveWardrobe} onToast={onToast} />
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
              onAuthChanged={refreshAccount}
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
      {toast && <ToastView toast={toast} />}
    </div>
  );
}
