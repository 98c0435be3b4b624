// The page's copy of the settings beside the stored record it was built on. The back end saves
// some fields on its own (a launch's token refresh, a sign-in or sign-out, incognito, a new or
// deleted build); the page takes those in without losing a change the player is making.
import type { LauncherSettings } from "./types";

export interface SettingsCopy {
  shown: LauncherSettings; // what the screens show, the player's changes included
  known: LauncherSettings; // the newest stored record the page has read or been answered
}

type Loose = Record<string, unknown>;

function same(a: unknown, b: unknown): boolean {
  return a === b || JSON.stringify(a) === JSON.stringify(b);
}

/** `record` with every field that the store changed between `older` and `newer` taken from
 * `newer`, except the fields in `keep`. */
export function takeNewer(
  record: LauncherSettings,
  older: LauncherSettings,
  newer: LauncherSettings,
  keep: Iterable<string> = [],
): LauncherSettings {
  if (older === newer) return record;
  const kept = new Set(keep);
  const out: Loose = { ...record };
  const from = older as Loose;
  const to = newer as Loose;
  for (const key of new Set([...Object.keys(from), ...Object.keys(to)])) {
    if (kept.has(key) || same(from[key], to[key])) continue;
    if (key in to) out[key] = to[key];
    else delete out[key];
  }
  return out as LauncherSettings;
}

/** The copy after a read of the stored record: the stored values everywhere, except the fields
 * whose save from the page has not been answered yet. */
export function afterRead(copy: SettingsCopy, stored: LauncherSettings, pending: Iterable<string>): SettingsCopy {
  const shown: Loose = { ...stored };
  const from = copy.shown as Loose;
  for (const key of pending) {
    if (key in from) shown[key] = from[key];
  }
  return { shown: shown as LauncherSettings, known: stored };
}
