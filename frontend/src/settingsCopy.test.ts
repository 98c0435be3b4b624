import { describe, expect, it } from "vitest";
import { afterRead, takeNewer } from "./settingsCopy";
import { INITIAL_SETTINGS, type LauncherSettings } from "./types";

const S = (over: Record<string, unknown>) => ({ ...INITIAL_SETTINGS, ...over }) as LauncherSettings;

describe("takeNewer", () => {
  const older = S({ msAccessToken: "a1", ramMb: 4096, extra: { n: 1 } });
  it.each([
    ["the store changed nothing", S({ ramMb: 8192 }), older, older, [], S({ ramMb: 8192 })],
    ["a field the store changed comes from it", S({ msAccessToken: "a1", ramMb: 8192 }), older, S({ msAccessToken: "a2", ramMb: 4096, extra: { n: 1 } }), [], S({ msAccessToken: "a2", ramMb: 8192 })],
    ["a kept field stays", S({ ramMb: 8192 }), older, S({ msAccessToken: "a1", ramMb: 6144, extra: { n: 1 } }), ["ramMb"], S({ ramMb: 8192 })],
    ["an unknown key the store changed comes along", S({}), older, S({ msAccessToken: "a1", extra: { n: 2 } }), [], S({ extra: { n: 2 } })],
    ["a key the store dropped goes", S({ extra: { n: 1 } }), older, S({ msAccessToken: "a1" }), [], S({})],
    ["equal values compare by content", S({ ramMb: 8192, extra: { n: 1 } }), older, S({ msAccessToken: "a1", extra: { n: 1 } }), [], S({ ramMb: 8192, extra: { n: 1 } })],
  ])("%s", (_, record, from, to, keep, expected) => {
    expect(takeNewer(record, from, to, keep)).toEqual(expected);
  });
});

describe("afterRead", () => {
  it("takes the stored record except the fields still being saved", () => {
    const copy = { shown: S({ ramMb: 8192, fpsBoost: true, msAccessToken: "a1" }), known: S({ msAccessToken: "a1" }) };
    const stored = S({ msAccessToken: "a2", ramMb: 4096, fpsBoost: false });
    expect(afterRead(copy, stored, ["fpsBoost"])).toEqual({ shown: S({ msAccessToken: "a2", ramMb: 4096, fpsBoost: true }), known: stored });
  });
});
