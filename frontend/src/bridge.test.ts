import { afterEach, describe, expect, it } from "vitest";
import { openFileDialog } from "./bridge";

// The shell's script message handler, answering "dialog.open" with `chosen`.
function nativeDialog(chosen: unknown) {
  const sent: unknown[] = [];
  (globalThis as { webkit?: unknown }).webkit = {
    messageHandlers: {
      vexo: {
        async postMessage(message: string) {
          sent.push(JSON.parse(message));
          return JSON.stringify({ ok: chosen });
        },
      },
    },
  };
  return sent;
}

afterEach(() => {
  delete (globalThis as { webkit?: unknown }).webkit;
});

describe("openFileDialog", () => {
  it.each([
    ["a path", "/home/u/pack.mrpack"],
    ["a list, unchanged", ["/home/u/a.mrpack", "/home/u/b.mrpack"]],
    ["null", null],
  ])("answers %s as the dialog does", async (_what, chosen) => {
    const sent = nativeDialog(chosen);
    const filters = [{ name: "Modrinth Modpack", extensions: ["mrpack"] }];
    await expect(openFileDialog({ multiple: false, filters })).resolves.toEqual(chosen);
    expect(sent).toEqual([{ name: "dialog.open", args: { filters, multiple: false } }]);
  });

  it("answers null outside the launcher's window", async () => {
    await expect(openFileDialog({ multiple: false })).resolves.toBeNull();
  });
});
