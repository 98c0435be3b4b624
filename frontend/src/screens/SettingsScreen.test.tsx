import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { answer, callsOf, deferred, reject, resetBridge } from "../testing/fakeBridge";
import SettingsScreen from "./SettingsScreen";
import { INITIAL_SETTINGS, type LauncherSettings } from "../types";
import { langOf } from "../i18n";

vi.mock("../bridge", async () => (await import("../testing/fakeBridge")).bridge);

// The screen over a shell-like patch: merge and show at once, then the "saved" record.
function Harness({ initial, onPatch, onToast, onIncognito, ready = true }: {
  initial: LauncherSettings;
  ready?: boolean;
  onPatch: (p: Partial<LauncherSettings>) => void;
  onToast: (m: string, t?: string) => void;
  onIncognito?: (v: boolean) => void;
}) {
  const [settings, setSettings] = useState(initial);
  return (
    <SettingsScreen
      lang={langOf(settings.language)}
      settings={settings}
      ready={ready}
      onPatchSettings={async (patch) => {
        onPatch(patch);
        setSettings((s) => ({ ...s, ...patch }));
      }}
      onToggleIncognito={onIncognito ?? vi.fn()}
      onToast={onToast}
    />
  );
}

function setup(initial: Partial<LauncherSettings> = {}) {
  const onPatch = vi.fn();
  const onToast = vi.fn();
  const onIncognito = vi.fn();
  render(<Harness initial={{ ...INITIAL_SETTINGS, ...initial }} onPatch={onPatch} onToast={onToast} onIncognito={onIncognito} />);
  return { onPatch, onToast, onIncognito };
}

beforeEach(() => {
  vi.clearAllMocks();
  resetBridge();
});

describe("memory and language", () => {
  it.each([
    [4096, "4 ГБ", "4096", "0.14285714285714285"],
    [4608, "4.5 ГБ", "4608", "0.17857142857142858"],
    [1024, "1 ГБ", "2048", "0"],
    [100000, "97.7 ГБ", "16384", "1"],
  ])("ramMb %i shows %s with the handle at %s", (ramMb, chip, handle, fill) => {
    setup({ ramMb });
    expect(screen.getByTestId("ram-chip")).toHaveTextContent(chip);
    const slider = screen.getByRole("slider") as HTMLInputElement;
    expect(slider.value).toBe(handle);
    // The filled part of the track ends under the handle, at an end for values outside the range.
    expect(slider.style.getPropertyValue("--vx-fill")).toBe(fill);
    expect(slider).toHaveAttribute("min", "2048");
    expect(slider).toHaveAttribute("max", "16384");
    expect(slider).toHaveAttribute("step", "512");
  });

  it("moving the slider sends ramMb as a number for each step", () => {
    const { onPatch } = setup();
    const slider = screen.getByRole("slider");
    fireEvent.change(slider, { target: { value: "4608" } });
    fireEvent.change(slider, { target: { value: "5120" } });
    expect(onPatch.mock.calls).toEqual([[{ ramMb: 4608 }], [{ ramMb: 5120 }]]);
    expect(screen.getByTestId("ram-chip")).toHaveTextContent("5 ГБ");
  });

  it("English switches the texts and units at once", async () => {
    const { onPatch } = setup();
    expect(screen.getByText("2 ГБ")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Русский" })).toHaveClass("active");
    await userEvent.click(screen.getByRole("button", { name: "English" }));
    expect(onPatch).toHaveBeenCalledWith({ language: "en" });
    expect(screen.getByText("Interface language")).toBeInTheDocument();
    expect(screen.getByText("16 GB")).toBeInTheDocument();
    expect(screen.getByText("Recommended 4–6 GB")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "English" })).toHaveClass("active");
  });

  it("shows the folder and opens it without waiting, ignoring a failure", async () => {
    const { onToast } = setup({ gameDir: "" });
    reject("open_folder", "no explorer");
    expect(screen.getByTestId("game-dir")).toBeEmptyDOMElement();
    await userEvent.click(screen.getByRole("button", { name: "Открыть папку" }));
    expect(callsOf("open_folder")).toEqual([{ buildId: null, modsOnly: false }]);
    await act(async () => undefined);
    expect(onToast).not.toHaveBeenCalled();
  });
});

describe("switches", () => {
  it("each switch sends its own patch; incognito goes its own way", async () => {
    const { onPatch, onIncognito } = setup({ fpsBoost: false, closeOnLaunch: true, incognito: true });
    await userEvent.click(screen.getByRole("switch", { name: "FPS Boost" }));
    await userEvent.click(screen.getByRole("switch", { name: "Скрывать лаунчер после запуска" }));
    await userEvent.click(screen.getByRole("switch", { name: "Режим инкогнито" }));
    await userEvent.click(screen.getByRole("switch", { name: "Telegram Alert" }));
    expect(onPatch.mock.calls).toEqual([[{ fpsBoost: true }], [{ closeOnLaunch: false }], [{ telegramEnabled: true }]]);
    expect(onIncognito).toHaveBeenCalledWith(false);
    expect(screen.getByRole("switch", { name: "FPS Boost" })).toHaveAttribute("data-on", "true");
  });

  it("the Telegram fields show only while enabled and keep the stored values", async () => {
    setup({ telegramEnabled: true, telegramToken: "123:abc", telegramChatId: "42" });
    expect(screen.getByPlaceholderText("Bot Token (@BotFather)")).toHaveValue("123:abc");
    expect(screen.getByPlaceholderText("Bot Token (@BotFather)")).toHaveAttribute("type", "password");
    await userEvent.click(screen.getByRole("switch", { name: "Telegram Alert" }));
    expect(screen.queryByPlaceholderText("Bot Token (@BotFather)")).toBeNull();
    await userEvent.click(screen.getByRole("switch", { name: "Telegram Alert" }));
    expect(screen.getByPlaceholderText("User / Chat ID (@userinfobot)")).toHaveValue("42");
  });
});

describe("Telegram fields and test", () => {
  it("leaving a field stores both values trimmed, null when empty", async () => {
    const { onPatch } = setup({ telegramEnabled: true, telegramToken: "old", telegramChatId: " 42 " });
    const token = screen.getByPlaceholderText("Bot Token (@BotFather)");
    await userEvent.clear(token);
    fireEvent.blur(token);
    expect(onPatch).toHaveBeenLastCalledWith({ telegramToken: null, telegramChatId: "42" });
    await userEvent.type(token, "  123:abc  ");
    fireEvent.blur(token);
    expect(onPatch).toHaveBeenLastCalledWith({ telegramToken: "123:abc", telegramChatId: "42" });
    expect(token).toHaveValue("123:abc");
  });

  it("keeps the typed spaces when the trimmed text equals the stored token", async () => {
    setup({ telegramEnabled: true, telegramToken: "tok", telegramChatId: "42" });
    const token = screen.getByPlaceholderText("Bot Token (@BotFather)");
    await userEvent.type(token, " ");
    fireEvent.blur(token);
    expect(token).toHaveValue("tok ");
  });

  it.each([
    ["  ", "42"],
    ["tok", " "],
  ])("a test with token %j and chat %j asks for both and saves nothing", async (tok, chat) => {
    const { onPatch, onToast } = setup({ telegramEnabled: true });
    await userEvent.type(screen.getByPlaceholderText("Bot Token (@BotFather)"), tok);
    await userEvent.type(screen.getByPlaceholderText("User / Chat ID (@userinfobot)"), chat);
    onPatch.mockClear();
    await userEvent.click(screen.getByRole("button", { name: "Тест" }));
    expect(onToast).toHaveBeenCalledWith("Укажите Bot Token и User/Chat ID", "err");
    // Only the field's own save on losing the focus, never the test's save.
    expect(onPatch.mock.calls.filter(([patch]) => "telegramEnabled" in patch)).toEqual([]);
    expect(callsOf("test_telegram_alert")).toHaveLength(0);
  });

  it("saves, sends the trimmed values and reports success", async () => {
    const { onPatch, onToast } = setup({ telegramEnabled: true, telegramToken: " 123:abc ", telegramChatId: "42" });
    const sent = deferred();
    answer("test_telegram_alert", () => sent.promise);
    await userEvent.click(screen.getByRole("button", { name: "Тест" }));
    expect(onPatch).toHaveBeenLastCalledWith({ telegramEnabled: true, telegramToken: "123:abc", telegramChatId: "42" });
    expect(callsOf("test_telegram_alert")).toEqual([{ token: "123:abc", chatId: "42" }]);
    expect(screen.getByTestId("spinner").closest("button")).toBeDisabled();
    await act(async () => sent.resolve({ ok: true }));
    expect(onToast).toHaveBeenCalledWith("Тестовое сообщение отправлено в Telegram");
    expect(screen.getByRole("button", { name: "Тест" })).toBeEnabled();
  });

  it("reports a failed test with the back end's text", async () => {
    const { onToast } = setup({ lang: "en", language: "en", telegramEnabled: true, telegramToken: "t", telegramChatId: "c" } as never);
    reject("test_telegram_alert", "Telegram: 401 Unauthorized");
    await userEvent.click(screen.getByRole("button", { name: "Test" }));
    await waitFor(() => expect(onToast).toHaveBeenCalledWith("Telegram: 401 Unauthorized", "err"));
    expect(onToast).not.toHaveBeenCalledWith("Test message sent to Telegram");
  });
});

describe("before the stored settings arrive", () => {
  it("every saving control is shown but cannot be pressed, and a press patches nothing", async () => {
    const onPatch = vi.fn();
    const onIncognito = vi.fn();
    answer("open_folder", null);
    render(<Harness initial={INITIAL_SETTINGS} ready={false} onPatch={onPatch} onToast={vi.fn()} onIncognito={onIncognito} />);
    const controls = [
      screen.getByRole("slider"),
      screen.getByRole("button", { name: "Русский" }),
      screen.getByRole("button", { name: "English" }),
      ...screen.getAllByRole("switch"),
    ];
    for (const control of controls) expect(control).toBeDisabled();
    fireEvent.change(screen.getByRole("slider"), { target: { value: "8192" } });
    for (const control of controls.slice(1)) await userEvent.click(control);
    expect(onPatch).not.toHaveBeenCalled();
    expect(onIncognito).not.toHaveBeenCalled();
    expect(screen.getByTestId("ram-chip")).toHaveTextContent("4 ГБ");
    // Opening the folder saves nothing and needs no settings.
    await userEvent.click(screen.getByRole("button", { name: "Открыть папку" }));
    expect(callsOf("open_folder")).toHaveLength(1);
  });

  it.each([
    ["", ""],
    ["/home/p/.config/.vexorellium", "/home/p/.config/.vexorellium"],
  ])("the folder line for gameDir %j reads %j", (gameDir, shown) => {
    setup({ gameDir });
    expect(screen.getByTestId("game-dir").textContent).toBe(shown);
  });
});
