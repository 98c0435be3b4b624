import { render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import PlayScreen, { type PlayScreenProps } from "./PlayScreen";
import { FALLBACK_BUILD, INITIAL_SETTINGS } from "../types";

function setup(over: Partial<PlayScreenProps> = {}) {
  const props: PlayScreenProps = {
    lang: "ru",
    settings: INITIAL_SETTINGS,
    builds: [FALLBACK_BUILD],
    activeBuild: FALLBACK_BUILD,
    buildChoiceReady: true,
    settingsReady: true,
    onSelectBuild: vi.fn(),
    onOpenAccountModal: vi.fn(),
    onLaunch: vi.fn(),
    isLaunching: false,
    isRunning: false,
    progress: null,
    changelog: [],
    friends: [],
    onGoProfile: vi.fn(),
    ...over,
  };
  render(<PlayScreen {...props} />);
  return props;
}

describe("PlayScreen", () => {
  it.each([
    [{ accountType: "microsoft", msUsername: "", nickname: "Alex" }, "AlexОффлайн", "user"],
    [{ accountType: "microsoft", msUsername: null, nickname: "" }, "PlayerОффлайн", "user"],
    [{ accountType: "microsoft", msUsername: "Notch", nickname: "Alex" }, "NotchЛицензия", "shield-check"],
    [{ accountType: "offline", msUsername: "Notch", nickname: "Alex" }, "AlexОффлайн", "user"],
  ])("account chip for %j", (over, text, icon) => {
    setup({ settings: { ...INITIAL_SETTINGS, ...over } });
    const chip = screen.getByTestId("account-chip");
    expect(chip).toHaveTextContent(text);
    expect(chip.querySelector(`[data-icon="${icon}"]`)).not.toBeNull();
  });

  it.each([
    [4096, "ru", "RAM: 4 ГБ"],
    [5120, "ru", "RAM: 5 ГБ"],
    [4608, "en", "RAM: 4.5 GB"],
  ] as const)("memory %i in %s", (ramMb, lang, text) => {
    setup({ lang, settings: { ...INITIAL_SETTINGS, ramMb } });
    expect(screen.getByText(text)).toBeInTheDocument();
  });

  it.each([
    ["vanilla", "Vanilla 1.21.11"],
    ["1.21.4", "Fabric 1.21.4 · v2.26.0"],
    ["26.3", "Fabric 26.3 · v2.26.0"],
  ])("edition %s badge", (edition, text) => {
    const build = { ...FALLBACK_BUILD, edition };
    setup({ builds: [build], activeBuild: build });
    expect(screen.getByText(text)).toBeInTheDocument();
  });

  it("shows the first six items of the newest entry, falling back to the other language", () => {
    const items = Array.from({ length: 9 }, (_, i) => ({ ru: `пункт ${i + 1}`, en: `item ${i + 1}` }));
    items[1] = { en: "only english" } as never;
    items[2] = {} as never;
    setup({ changelog: [{ version: "2.0.2", items }, { version: "2.0.1", items: [{ ru: "старое" }] }] });
    expect(screen.getByText("v2.0.2")).toBeInTheDocument();
    expect(screen.getByText("пункт 1")).toBeInTheDocument();
    expect(screen.getByText("only english")).toBeInTheDocument();
    expect(screen.getByText("пункт 6")).toBeInTheDocument();
    expect(screen.queryByText("пункт 7")).toBeNull();
    expect(screen.queryByText("старое")).toBeNull();
  });

  it.each([
    [[], "Загрузка списка изменений..."],
    [[{ version: "1", items: [] }], "Загрузка списка изменений..."],
  ])("waiting text for changelog %j", (changelog, text) => {
    setup({ changelog });
    expect(screen.getByText(text)).toBeInTheDocument();
  });

  it("lists only online friends, nick before login, with the server", async () => {
    const props = setup({
      friends: [
        { login: "a", nick: "Alice", online: true, server: "hub" },
        { login: "bob", nick: "", online: true, server: "" },
        { login: "c", nick: "Carl", online: false, server: "x" },
      ],
    });
    expect(screen.getByText("Alice")).toBeInTheDocument();
    expect(screen.getByText("hub")).toBeInTheDocument();
    expect(screen.getByText("bob")).toBeInTheDocument();
    expect(screen.queryByText("Carl")).toBeNull();
    await userEvent.click(screen.getByRole("button", { name: "Все" }));
    expect(props.onGoProfile).toHaveBeenCalled();
  });

  it("says nobody is online when no friend is", () => {
    setup({ lang: "en", friends: [{ login: "c", nick: "Carl", online: false }] });
    expect(screen.getByText("No friends online right now")).toBeInTheDocument();
  });

  it("running shows PLAYING with a filled icon and stays disabled", () => {
    setup({ lang: "en", isRunning: true, progress: { step: "done", percent: 100 } });
    const button = screen.getByRole("button", { name: "PLAYING" });
    expect(button).toBeDisabled();
    expect(within(button).getByText("PLAYING")).toBeInTheDocument();
    expect(button.querySelector("svg")).toHaveAttribute("fill", "currentColor");
  });
});

describe("PlayScreen before the answers", () => {
  it.each([
    [{ buildChoiceReady: false, settingsReady: false }, true, true],
    [{ buildChoiceReady: false, settingsReady: true }, true, false],
    [{ buildChoiceReady: true, settingsReady: true }, false, false],
  ])("with %o the pills are disabled: %s, the account chip: %s", async (ready, pillsOff, chipOff) => {
    const props = setup(ready);
    const pill = screen.getByRole("button", { name: "Vexorellium 1.21.11" });
    const chip = screen.getByTestId("account-chip");
    expect(pill.hasAttribute("disabled")).toBe(pillsOff);
    expect(chip.hasAttribute("disabled")).toBe(chipOff);
    await userEvent.click(pill);
    await userEvent.click(chip);
    expect(props.onSelectBuild).toHaveBeenCalledTimes(pillsOff ? 0 : 1);
    expect(props.onOpenAccountModal).toHaveBeenCalledTimes(chipOff ? 0 : 1);
  });

  it("cuts a long build name in its pill and keeps the whole name as the tooltip", () => {
    const long = { ...FALLBACK_BUILD, id: "custom-1", name: "Ж".repeat(150) };
    setup({ builds: [FALLBACK_BUILD, long] });
    const pill = screen.getByRole("button", { name: long.name });
    expect(pill).toHaveAttribute("title", long.name);
    expect(pill).toHaveClass("truncate", "max-w-full");
  });
});
