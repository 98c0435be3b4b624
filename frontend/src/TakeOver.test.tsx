import { act, screen, waitFor } from "@testing-library/react";
import { hydrateRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { answer, resetBridge } from "./testing/fakeBridge";
import { INITIAL_SETTINGS } from "./types";
import { firstScreen } from "./firstScreen";
import TakeOver from "./TakeOver";

vi.mock("./bridge", async () => (await import("./testing/fakeBridge")).bridge);

let root: Root | null = null;
let container: HTMLElement;

beforeEach(() => {
  resetBridge();
  answer("get_builds", []);
  answer("get_settings", INITIAL_SETTINGS);
  answer("fetch_profile", { ok: false });
  answer("fetch_friends", { ok: true, friends: [], requests: [] });
  answer("fetch_wardrobe", { ok: false });
  answer("fetch_changelog", []);
  container = document.createElement("div");
  document.body.appendChild(container);
});
afterEach(() => {
  act(() => root?.unmount());
  root = null;
  container.remove();
});

it("takes the drawn first screen over as it stands and then acts on the presses held before", async () => {
  container.innerHTML = firstScreen();
  const drawn = container.firstElementChild;
  const settings = container.querySelector('nav button[title="Настройки"]') as HTMLElement;
  expect(settings).not.toBeNull();
  const mismatches = vi.fn();
  const held = vi.fn(() => [settings]);

  await act(async () => {
    root = hydrateRoot(container, <TakeOver held={held} />, { onRecoverableError: mismatches });
  });

  expect(mismatches).not.toHaveBeenCalled();
  expect(container.firstElementChild).toBe(drawn); // the markup was kept, not drawn again
  expect(held).toHaveBeenCalledTimes(1);
  await waitFor(() => expect(document.querySelector("input[type=range]")).not.toBeNull());
  expect(screen.getByRole("slider")).toBeInTheDocument();
});
