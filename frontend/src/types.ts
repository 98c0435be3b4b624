// Records exchanged with the back end, with their exact JSON keys.

export interface LauncherSettings {
  nickname: string;
  ramMb: number;
  gameDir: string;
  language: string;
  customWallpaper: string | null;
  accountType: string;
  msUsername: string | null;
  msUuid: string | null;
  msAccessToken: string | null;
  msRefreshToken: string | null;
  globalsServer: string | null;
  globalsLogin: string | null;
  globalsToken: string | null;
  closeOnLaunch: boolean;
  incognito: boolean;
  fpsBoost: boolean;
  installRecommendedMods: boolean;
  telegramEnabled: boolean;
  telegramToken: string | null;
  telegramChatId: string | null;
  activeBuildId: string;
  // Keys the back end keeps for us without knowing them travel back unchanged.
  [other: string]: unknown;
}

export interface BuildProfile {
  id: string;
  name: string;
  edition: string;
  isDefault: boolean;
  createdAt: number;
}

export interface WardrobeState {
  wings: number;
  bodywear: number;
  hat: number;
  cape: number;
  watch: string;
  pet: string;
}

export interface FriendEntry {
  login: string;
  nick?: string;
  online?: boolean;
  server?: string;
}

export interface AccountProfile {
  login: string;
}

export interface ChangelogItem {
  ru?: string;
  en?: string;
}

export interface ChangelogEntry {
  version: string;
  items?: ChangelogItem[];
}

export interface LaunchProgress {
  step: string;
  percent: number;
}

export interface BuildModEntry {
  filename: string;
  name: string;
  version: string;
  enabled: boolean;
  isCore: boolean;
  sizeBytes: number;
  projectId: string | null;
}

export interface ModSearchHit {
  projectId: string;
  slug: string;
  title: string;
  description: string;
  iconUrl: string | null;
  downloads: number;
  installed: boolean;
  conflictReason: string | null;
}

export interface ModInstallResult {
  installedFilename: string;
  versionNumber: string;
  dependenciesAdded: string[];
}

export type Lang = "ru" | "en";
export type ToastKind = "ok" | "err";
export type TabId = "play" | "wardrobe" | "builds" | "profile" | "settings";

export interface Toast {
  msg: string;
  type: ToastKind;
}

export type ToastFn = (msg: string, type?: ToastKind) => void;

// Shown until get_settings first answers.
export const INITIAL_SETTINGS: LauncherSettings = {
  nickname: "Player",
  ramMb: 4096,
  gameDir: "",
  language: "ru",
  customWallpaper: null,
  accountType: "offline",
  msUsername: null,
  msUuid: null,
  msAccessToken: null,
  msRefreshToken: null,
  globalsServer: null,
  globalsLogin: null,
  globalsToken: null,
  closeOnLaunch: false,
  incognito: false,
  fpsBoost: false,
  installRecommendedMods: false,
  telegramEnabled: false,
  telegramToken: null,
  telegramChatId: null,
  activeBuildId: "default-12111",
};

export const FALLBACK_BUILD: BuildProfile = {
  id: "default-12111",
  name: "Vexorellium 1.21.11",
  edition: "1.21.11",
  isDefault: true,
  createdAt: 0,
};

export const EMPTY_WARDROBE: WardrobeState = { wings: -1, bodywear: -1, hat: -1, cape: -1, watch: "", pet: "" };
