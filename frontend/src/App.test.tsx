import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { answer, bridge, callsOf, calls, deferred, emit, reject, resetBridge } from "./testing/fakeBridge";
import LauncherApp, { RETRY_FIRST_MS } from "./App";
import { INITIAL_SETTINGS, type LauncherSettings } from "./types";

vi.mock("./bridge", async () => (await import("./testing/fakeBridge")).bridge);

const STORED: LauncherSettings = { ...INITIAL_SETTINGS, nickname: "Steve", gameDir: "/data/.vexorellium", closeOnLaunch: true };
const BUILDS = [
  { id: "default-12111", name: "Vexorellium 1.21.11", edition: "1.21.11", isDefault: true, createdAt: 0 },
  { id: "default-1214", name: "Vexorellium 1.21.4", edition: "1.21.4", isDefault: true, createdAt: 0 },
];

function scriptHappyStart(settings: LauncherSettings = STORED) {
  answer("get_builds", BUILDS);
  answer("get_settings", settings);
  answer("fetch_profile", { ok: false });
  answer("fetch_friends", { ok: true, friends: [], requests: [] });
  answer("fetch_wardrobe", { ok: true, wardrobe: { wings: -1, bodywear: -1, hat: -1, cape: -1, watch: "", pet: "" } });
  answer("fetch_changelog", []);
  answer("update_settings", ({ settings: s }) => s);
}

async function startApp(settings?: LauncherSettings) {
  scriptHappyStart(settings);
  render(<LauncherApp />);
  await waitFor(() => expect(callsOf("fetch_changelog")).toHaveLength(1));
  await waitFor(() => expect(bridge.checkUpdate).toHaveBeenCalled());
}

function playButton() {
  return screen.getByRole("button", { name: /ИГРАТЬ|ЗАПУСК\.\.\.|В ИГРЕ|PLAY|LAUNCHING|PLAYING/ });
}

function toastText() {
  return screen.queryByRole("status")?.textContent ?? null;
}

beforeEach(() => {
  resetBridge();
  vi.clearAllMocks();
  resetBridge();
});
afterEach(() => {
  vi.useRealTimers();
});

describe("start-up", () => {
  it("shows Player, Russian texts and the fallback build before the settings arrive", async () => {
    answer("get_builds", () => new Promise(() => undefined));
    render(<LauncherApp />);
    expect(screen.getByText("Player")).toBeInTheDocument();
    expect(screen.getByText("ИГРАТЬ")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Vexorellium 1.21.11" })).toHaveClass("active");
    expect(screen.getByText("Оффлайн")).toBeInTheDocument();
  });

  it("runs the chain in order and applies every answer", async () => {
    scriptHappyStart();
    answer("fetch_profile", { ok: true, login: "" });
    answer("fetch_friends", { ok: true, friends: [{ login: "kate", nick: "Kate", online: true, server: "mc.example" }], requests: "x" });
    answer("fetch_changelog", [{ version: "2.0.2", items: [{ ru: "Новое", en: "New" }] }]);
    render(<LauncherApp />);
    expect(await screen.findByText("Kate")).toBeInTheDocument();
    expect(await screen.findByText("Новое")).toBeInTheDocument();
    expect(screen.getByText("Steve")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Vexorellium 1.21.4" })).toBeInTheDocument();
    expect(calls.map((c) => c.command)).toEqual([
      "get_builds",
      "get_settings",
      "fetch_profile",
      "fetch_friends",
      "fetch_wardrobe",
      "fetch_changelog",
    ]);
    await waitFor(() => expect(bridge.checkUpdate).toHaveBeenCalledTimes(1));
  });

  it("a rejected fetch_profile skips friends and wardrobe silently and keeps the settings", async () => {
    scriptHappyStart();
    reject("fetch_profile", "Сервер недоступен");
    render(<LauncherApp />);
    await waitFor(() => expect(callsOf("fetch_changelog")).toHaveLength(1));
    expect(callsOf("fetch_friends")).toHaveLength(0);
    expect(callsOf("fetch_wardrobe")).toHaveLength(0);
    expect(screen.getByText("Steve")).toBeInTheDocument();
    expect(toastText()).toBeNull();
  });

  it("every step failing leaves the initial values and shows nothing", async () => {
    for (const c of ["get_builds", "get_settings", "fetch_changelog"]) reject(c, "boom");
    bridge.checkUpdate.mockRejectedValue("feed down");
    render(<LauncherApp />);
    await waitFor(() => expect(bridge.checkUpdate).toHaveBeenCalled());
    await act(async () => undefined);
    expect(screen.getByText("Player")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Vexorellium 1.21.11" })).toBeInTheDocument();
    expect(toastText()).toBeNull();
    expect(screen.queryByText(/Обновить/)).toBeNull();
  });

  it("an empty build list leaves the fallback build", async () => {
    scriptHappyStart();
    answer("get_builds", []);
    render(<LauncherApp />);
    await waitFor(() => expect(callsOf("fetch_changelog")).toHaveLength(1));
    expect(screen.getByRole("button", { name: "Vexorellium 1.21.11" })).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Vexorellium 1.21.4" })).toBeNull();
  });

  it("reads wardrobe fields of the wrong type as nothing worn", async () => {
    scriptHappyStart();
    answer("fetch_profile", { ok: true, login: "neo" });
    answer("fetch_wardrobe", { ok: true, wardrobe: { wings: "14", hat: 47, watch: 5, pet: "corgi" } });
    render(<LauncherApp />);
    await waitFor(() => expect(callsOf("fetch_changelog")).toHaveLength(1));
    await userEvent.click(screen.getByRole("button", { name: "Гардероб мой" }));
    expect(within(screen.getByTestId("slot-hat")).getByText("Pumpkin Witch Hat")).toBeInTheDocument();
    expect(within(screen.getByTestId("slot-pet")).getByText("Корги")).toBeInTheDocument();
    expect(within(screen.getByTestId("slot-wings")).getAllByText("—")).toHaveLength(2);
    expect(within(screen.getByTestId("slot-watch")).getAllByText("—")).toHaveLength(2);
  });
});

describe("settings patches", () => {
  it("two patches sent from one render both start from that render's record", async () => {
    await startApp();
    await userEvent.click(screen.getByRole("button", { name: "Настройки" }));
    const saves = [deferred(), deferred()];
    let n = 0;
    answer("update_settings", () => saves[n++].promise);
    act(() => {
      screen.getByRole("switch", { name: "FPS Boost" }).click();
      screen.getByRole("switch", { name: "Скрывать лаунчер после запуска" }).click();
    });
    const sent = callsOf("update_settings").map((a) => a.settings as LauncherSettings);
    expect(sent).toHaveLength(2);
    expect(sent[0]).toMatchObject({ fpsBoost: true, closeOnLaunch: true, nickname: "Steve" });
    expect(sent[1]).toMatchObject({ fpsBoost: false, closeOnLaunch: false, nickname: "Steve" });
    // The later merge is what is shown until the answers come.
    expect(screen.getByRole("switch", { name: "FPS Boost" })).toHaveAttribute("data-on", "false");
    expect(screen.getByRole("switch", { name: "Скрывать лаунчер после запуска" })).toHaveAttribute("data-on", "false");
    await act(async () => saves[0].resolve(sent[0]));
    expect(screen.getByRole("switch", { name: "FPS Boost" })).toHaveAttribute("data-on", "true");
    await act(async () => saves[1].resolve(sent[1]));
    expect(screen.getByRole("switch", { name: "FPS Boost" })).toHaveAttribute("data-on", "false");
  });

  it("a later patch builds on the answer of the earlier one", async () => {
    await startApp();
    await userEvent.click(screen.getByRole("button", { name: "Настройки" }));
    await userEvent.click(screen.getByRole("switch", { name: "FPS Boost" }));
    await userEvent.click(screen.getByRole("switch", { name: "Скрывать лаунчер после запуска" }));
    const sent = callsOf("update_settings").map((a) => a.settings as LauncherSettings);
    expect(sent[1]).toMatchObject({ fpsBoost: true, closeOnLaunch: false });
  });

  it("the language switch changes every text at once, also when the save fails", async () => {
    await startApp();
    await userEvent.click(screen.getByRole("button", { name: "Настройки" }));
    reject("update_settings", "write settings: Permission denied (os error 13)");
    await userEvent.click(screen.getByRole("button", { name: "English" }));
    expect(screen.getByRole("heading", { name: "Settings" })).toBeInTheDocument();
    expect(screen.getByText("Memory (RAM)")).toBeInTheDocument();
    expect(screen.getByTestId("ram-chip")).toHaveTextContent("4 GB");
    expect(within(screen.getByRole("button", { name: "Builds" })).getByRole("tooltip")).toHaveTextContent("Builds");
    expect(within(screen.getByRole("button", { name: "Settings" })).getByRole("tooltip")).toHaveTextContent("Settings");
    expect(screen.getByRole("button", { name: "My Wardrobe" })).toBeInTheDocument();
    await waitFor(() => expect(toastText()).toBe("write settings: Permission denied (os error 13)"));
    expect(screen.getByRole("status")).toHaveAttribute("data-kind", "err");
    await userEvent.click(screen.getByRole("button", { name: "Play" }));
    expect(screen.getByText("PLAY")).toBeInTheDocument();
    expect(screen.getByText("RAM: 4 GB")).toBeInTheDocument();
  });

  it("incognito goes to set_incognito_remote, not update_settings", async () => {
    await startApp();
    answer("set_incognito_remote", { ok: true });
    await userEvent.click(screen.getByRole("button", { name: "Настройки" }));
    await userEvent.click(screen.getByRole("switch", { name: "Режим инкогнито" }));
    expect(callsOf("set_incognito_remote")).toEqual([{ enabled: true }]);
    expect(callsOf("update_settings")).toHaveLength(0);
    expect(screen.getByRole("switch", { name: "Режим инкогнито" })).toHaveAttribute("data-on", "true");
  });

  it("a build pill saves the active build, also the one already active", async () => {
    await startApp();
    await userEvent.click(screen.getByRole("button", { name: "Vexorellium 1.21.11" }));
    await userEvent.click(screen.getByRole("button", { name: "Vexorellium 1.21.4" }));
    expect(callsOf("update_settings").map((a) => (a.settings as LauncherSettings).activeBuildId)).toEqual([
      "default-12111",
      "default-1214",
    ]);
    expect(screen.getByRole("button", { name: "Vexorellium 1.21.4" })).toHaveClass("active");
    expect(screen.getByText("Fabric 1.21.4 · v2.26.0")).toBeInTheDocument();
  });
});

describe("launch state", () => {
  it("follows the press, the progress events and the game state", async () => {
    await startApp();
    answer("launch_minecraft", () => new Promise(() => undefined));
    await userEvent.click(playButton());
    expect(playButton()).toBeDisabled();
    expect(playButton()).toHaveTextContent("ЗАПУСК...");
    expect(screen.getByTestId("launch-progress")).toHaveTextContent("Подготовка...4%");
    fireEvent.click(playButton());
    expect(callsOf("launch_minecraft")).toHaveLength(1);

    act(() => emit("launch-progress", { step: "Загрузка библиотек", percent: 40 }));
    expect(screen.getByTestId("launch-progress")).toHaveTextContent("Загрузка библиотек40%");
    expect(screen.getByTestId("launch-progress-fill")).toHaveStyle({ width: "40%" });

    act(() => emit("launch-progress", { step: "Запуск игры", percent: 100 }));
    act(() => emit("game-state", "running"));
    expect(playButton()).toHaveTextContent("В ИГРЕ");
    expect(playButton()).toBeDisabled();
    expect(screen.getByTestId("launch-progress")).toHaveTextContent("Запуск игры100%");

    act(() => emit("game-state", "stopped"));
    expect(playButton()).toHaveTextContent("ИГРАТЬ");
    expect(playButton()).toBeEnabled();
    expect(screen.queryByTestId("launch-progress")).toBeNull();
  });

  it("a rejected launch returns to idle with the error toast", async () => {
    await startApp();
    reject("launch_minecraft", "Запуск уже выполняется");
    await userEvent.click(playButton());
    await waitFor(() => expect(toastText()).toBe("Запуск уже выполняется"));
    expect(playButton()).toHaveTextContent("ИГРАТЬ");
    expect(playButton()).toBeEnabled();
    expect(screen.queryByTestId("launch-progress")).toBeNull();
  });

  it("a game started elsewhere switches to running; progress while idle shows only above 0", async () => {
    await startApp();
    act(() => emit("launch-progress", { step: "Проверка", percent: 0 }));
    expect(screen.queryByTestId("launch-progress")).toBeNull();
    act(() => emit("launch-progress", { step: "Проверка", percent: 120 }));
    expect(screen.getByTestId("launch-progress")).toHaveTextContent("120%");
    expect(screen.getByTestId("launch-progress-fill")).toHaveStyle({ width: "100%" });
    act(() => emit("game-state", "running"));
    expect(playButton()).toHaveTextContent("В ИГРЕ");
    act(() => emit("game-state", "whatever"));
    expect(playButton()).toHaveTextContent("ИГРАТЬ");
    expect(screen.queryByTestId("launch-progress")).toBeNull();
  });

  it("a progress of 0 while launching fills the bar to 2 %", async () => {
    await startApp();
    answer("launch_minecraft", () => new Promise(() => undefined));
    await userEvent.click(playButton());
    act(() => emit("launch-progress", { step: "Старт", percent: 0 }));
    expect(screen.getByTestId("launch-progress")).toHaveTextContent("0%");
    expect(screen.getByTestId("launch-progress-fill")).toHaveStyle({ width: "2%" });
  });
});

describe("toasts and timers", () => {
  it("a second toast replaces the first and lasts 3,600 ms from its own start", async () => {
    vi.useFakeTimers();
    scriptHappyStart();
    let n = 0;
    answer("launch_minecraft", () => Promise.reject(`ошибка ${++n}`));
    render(<LauncherApp />);
    await act(async () => undefined);
    await act(async () => fireEvent.click(playButton()));
    expect(toastText()).toBe("ошибка 1");
    await act(async () => vi.advanceTimersByTime(2000));
    await act(async () => fireEvent.click(playButton()));
    expect(toastText()).toBe("ошибка 2");
    expect(screen.getAllByRole("status")).toHaveLength(1);
    await act(async () => vi.advanceTimersByTime(3000));
    expect(toastText()).toBe("ошибка 2");
    await act(async () => vi.advanceTimersByTime(599));
    expect(toastText()).toBe("ошибка 2");
    await act(async () => vi.advanceTimersByTime(1));
    expect(toastText()).toBeNull();
  });

  it("polls the friends every 30,000 ms, silently", async () => {
    vi.useFakeTimers();
    scriptHappyStart();
    render(<LauncherApp />);
    await act(async () => undefined);
    expect(callsOf("fetch_friends")).toHaveLength(1);
    await act(async () => vi.advanceTimersByTime(29_999));
    expect(callsOf("fetch_friends")).toHaveLength(1);
    answer("fetch_friends", { ok: true, friends: [{ login: "zed", nick: "", online: true }], requests: [] });
    await act(async () => vi.advanceTimersByTime(1));
    expect(callsOf("fetch_friends")).toHaveLength(2);
    expect(screen.getByText("zed")).toBeInTheDocument();
    reject("fetch_friends", "offline");
    await act(async () => vi.advanceTimersByTime(30_000));
    expect(callsOf("fetch_friends")).toHaveLength(3);
    expect(screen.getByText("zed")).toBeInTheDocument();
    expect(toastText()).toBeNull();
  });
});

describe("account dialog", () => {
  it("opens with the stored nickname and saves a trimmed offline nickname", async () => {
    await startApp();
    await userEvent.click(screen.getByTestId("account-chip"));
    const field = screen.getByPlaceholderText("Никнейм...");
    expect(field).toHaveValue("Steve");
    await userEvent.clear(field);
    await userEvent.type(field, "   ");
    await userEvent.click(screen.getByRole("button", { name: "Выбрать" }));
    expect(screen.getByRole("dialog")).toBeInTheDocument();
    expect(callsOf("update_settings")).toHaveLength(0);

    await userEvent.clear(field);
    await userEvent.type(field, "  Alex_The_Great_1234{Enter}");
    const sent = callsOf("update_settings")[0].settings as LauncherSettings;
    expect(sent.nickname).toBe("Alex_The_Great");
    expect(sent.accountType).toBe("offline");
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(toastText()).toBe("Оффлайн ник: Alex_The_Great");
    expect(screen.getByTestId("account-chip")).toHaveTextContent("Alex_The_GreatОффлайн");
  });

  it("refuses a 17th character", async () => {
    await startApp({ ...STORED, nickname: "" });
    await userEvent.click(screen.getByTestId("account-chip"));
    const field = screen.getByPlaceholderText("Никнейм...");
    expect(field).toHaveValue("");
    await userEvent.type(field, "abcdefghijklmnopq");
    expect(field).toHaveValue("abcdefghijklmnop");
  });

  it("a failed nickname save keeps its error toast and the dialog", async () => {
    await startApp();
    reject("update_settings", "create_dir_all: denied");
    await userEvent.click(screen.getByTestId("account-chip"));
    await userEvent.type(screen.getByPlaceholderText("Никнейм..."), "X{Enter}");
    await waitFor(() => expect(toastText()).toBe("create_dir_all: denied"));
    await act(async () => undefined);
    expect(toastText()).toBe("create_dir_all: denied");
    expect(screen.getByRole("dialog")).toBeInTheDocument();
  });

  it("Microsoft sign-in: pending cannot be closed, success closes with the toast", async () => {
    await startApp();
    const login = deferred();
    answer("microsoft_login", () => login.promise);
    await userEvent.click(screen.getByTestId("account-chip"));
    await userEvent.click(screen.getByRole("button", { name: "Войти через Microsoft" }));
    const pending = screen.getByRole("button", { name: "Ожидание входа в окне Microsoft..." });
    expect(pending).toBeDisabled();
    await userEvent.click(screen.getByTestId("account-overlay"));
    await userEvent.click(screen.getByTestId("account-close"));
    expect(screen.getByRole("dialog")).toBeInTheDocument();

    // The back end saves the account and announces it before it answers.
    answer("get_settings", { ...STORED, accountType: "microsoft", msUsername: "Notch", msUuid: "069a79f4-44e9-4726-a5be-fca90e38aaf5" });
    await act(async () => {
      emit("settings-changed", null);
      login.resolve({ username: "Notch", uuid: "069a79f444e94726a5befca90e38aaf5" });
    });
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(toastText()).toBe("Выполнен вход: Notch");
    expect(screen.getByTestId("account-chip")).toHaveTextContent("NotchЛицензия");
  });

  it("a failed Microsoft sign-in keeps the dialog open with the error", async () => {
    await startApp();
    reject("microsoft_login", "Вход отменён");
    await userEvent.click(screen.getByTestId("account-chip"));
    await userEvent.click(screen.getByRole("button", { name: "Войти через Microsoft" }));
    await waitFor(() => expect(toastText()).toBe("Вход отменён"));
    expect(screen.getByRole("dialog")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Войти через Microsoft" })).toBeEnabled();
    await userEvent.click(screen.getByTestId("account-overlay"));
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("while the sign-in is pending an offline nickname still closes the dialog", async () => {
    await startApp();
    answer("microsoft_login", () => new Promise(() => undefined));
    await userEvent.click(screen.getByTestId("account-chip"));
    await userEvent.click(screen.getByRole("button", { name: "Войти через Microsoft" }));
    await userEvent.type(screen.getByPlaceholderText("Никнейм..."), "2{Enter}");
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
  });

  it("the overlay covers the title bar: a press there closes the dialog instead of moving the window", async () => {
    await startApp();
    await userEvent.click(screen.getByTestId("account-chip"));
    await userEvent.click(screen.getByTestId("account-overlay"));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(bridge.appWindow.startDragging).not.toHaveBeenCalled();
  });
});

describe("tabs", () => {
  it("only the shown tab exists: leaving Builds mid-search starts it afresh", async () => {
    await startApp();
    answer("get_build_mods", []);
    answer("modrinth_search", []);
    await userEvent.click(screen.getByRole("button", { name: "Сборки" }));
    await userEvent.click(screen.getByRole("button", { name: "Моды Modrinth" }));
    await userEvent.type(screen.getByPlaceholderText("Поиск модов на Modrinth..."), "iris");
    await userEvent.click(screen.getByRole("button", { name: "Запуск" }));
    expect(screen.queryByPlaceholderText("Поиск модов на Modrinth...")).toBeNull();
    await userEvent.click(screen.getByRole("button", { name: "Сборки" }));
    expect(screen.getByRole("button", { name: "Папка" })).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "Моды Modrinth" }));
    expect(screen.getByPlaceholderText("Поиск модов на Modrinth...")).toHaveValue("");
  });

  it("the friends card's link opens the Profile tab", async () => {
    await startApp();
    await userEvent.click(screen.getByRole("button", { name: "Все" }));
    expect(screen.getByText("Вход в Vexorellium")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Профиль" })).toHaveClass("active");
  });
});

describe("title bar", () => {
  it("drags from the bar itself, maximizes on a double press, and closes without asking", async () => {
    await startApp();
    const bar = screen.getByTestId("title-bar");
    fireEvent.mouseDown(bar, { button: 0, detail: 1 });
    expect(bridge.appWindow.startDragging).toHaveBeenCalledTimes(1);
    fireEvent.mouseDown(bar, { button: 0, detail: 2 });
    expect(bridge.appWindow.toggleMaximize).toHaveBeenCalledTimes(1);
    fireEvent.mouseDown(screen.getByRole("button", { name: "Minimize" }), { button: 0, detail: 1 });
    expect(bridge.appWindow.startDragging).toHaveBeenCalledTimes(1);
    await userEvent.click(screen.getByRole("button", { name: "Minimize" }));
    expect(bridge.appWindow.minimize).toHaveBeenCalledTimes(1);
    await userEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(bridge.appWindow.close).toHaveBeenCalledTimes(1);
    expect(screen.getByText("v2.0.2")).toBeInTheDocument();
  });

  it("offers a found update; a failed install shows the error and can be pressed again", async () => {
    const install = vi.fn().mockRejectedValueOnce("signature mismatch").mockImplementation(() => new Promise(() => undefined));
    scriptHappyStart();
    bridge.checkUpdate.mockResolvedValue({ version: "2.1.0", downloadAndInstall: install });
    render(<LauncherApp />);
    const button = await screen.findByRole("button", { name: "Обновить до v2.1.0" });
    await userEvent.click(button);
    await waitFor(() => expect(toastText()).toBe("signature mismatch"));
    expect(button).toBeEnabled();
    await userEvent.click(button);
    expect(install).toHaveBeenCalledTimes(2);
    expect(button).toBeDisabled();
  });
});

describe("before the stored settings arrive", () => {
  const OTHER: LauncherSettings = {
    ...STORED,
    nickname: "SixteenCharsNick",
    ramMb: 6144,
    language: "en",
    activeBuildId: "default-1214",
    fpsBoost: true,
    telegramToken: "123:abc",
  };

  // Every control that would save, pressed while get_settings has not answered.
  async function pressEverything() {
    await userEvent.click(screen.getByRole("button", { name: "Vexorellium 1.21.11" }));
    await userEvent.click(screen.getByTestId("account-chip"));
    await userEvent.click(screen.getByRole("button", { name: "Настройки" }));
    fireEvent.change(screen.getByRole("slider"), { target: { value: "8192" } });
    await userEvent.click(screen.getByRole("button", { name: "English" }));
    for (const name of ["FPS Boost", "Режим инкогнито", "Скрывать лаунчер после запуска", "Telegram Alert"])
      await userEvent.click(screen.getByRole("switch", { name }));
  }

  it("a press on a build pill or a settings control saves nothing and changes nothing", async () => {
    const settings = deferred<LauncherSettings>();
    answer("get_builds", BUILDS);
    answer("get_settings", () => settings.promise);
    answer("update_settings", ({ settings: s }) => s);
    answer("set_incognito_remote", { ok: true });
    render(<LauncherApp />);
    await waitFor(() => expect(callsOf("get_settings")).toHaveLength(1));
    await pressEverything();
    expect(callsOf("update_settings")).toHaveLength(0);
    expect(callsOf("set_incognito_remote")).toHaveLength(0);
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
    expect(screen.getByTestId("ram-chip")).toHaveTextContent("4 ГБ");
    expect(screen.getByRole("button", { name: "Русский" })).toHaveClass("active");
    for (const name of ["FPS Boost", "Режим инкогнито", "Скрывать лаунчер после запуска", "Telegram Alert"])
      expect(screen.getByRole("switch", { name })).toHaveAttribute("data-on", "false");
    expect(screen.getByRole("slider")).toBeDisabled();

    // Once the stored record is there the same controls save from it.
    scriptHappyStart(OTHER);
    await act(async () => settings.resolve(OTHER));
    await waitFor(() => expect(screen.getByRole("switch", { name: "FPS Boost" })).toBeEnabled());
    await userEvent.click(screen.getByRole("switch", { name: "FPS Boost" }));
    expect(callsOf("update_settings")).toEqual([{ settings: { ...OTHER, fpsBoost: false } }]);
  });

  it("a build pill stays inert while the build list has not arrived, and the settings alone do not wake it", async () => {
    reject("get_builds", "read builds: Permission denied");
    answer("get_settings", OTHER);
    answer("fetch_profile", { ok: false });
    answer("fetch_friends", { ok: false });
    answer("fetch_wardrobe", { ok: false });
    answer("fetch_changelog", []);
    answer("update_settings", ({ settings: s }) => s);
    render(<LauncherApp />);
    await waitFor(() => expect(screen.getByRole("button", { name: "PLAY" })).toBeInTheDocument());
    const pill = screen.getByRole("button", { name: "Vexorellium 1.21.11" });
    expect(pill).toBeDisabled();
    await userEvent.click(pill);
    expect(callsOf("update_settings")).toHaveLength(0);
    // The account chip needs the settings only.
    await userEvent.click(screen.getByTestId("account-chip"));
    expect(screen.getByRole("dialog")).toBeInTheDocument();
  });
});

describe("keyboard and dialogs", () => {
  it("Tab never leaves the account dialog, Enter behind it launches nothing, and the focus returns to its opener", async () => {
    await startApp();
    answer("launch_minecraft", () => new Promise(() => undefined));
    const chip = screen.getByTestId("account-chip");
    chip.focus();
    await userEvent.keyboard("{Enter}");
    const dialog = screen.getByRole("dialog");
    expect(dialog).toContainElement(document.activeElement as HTMLElement);
    const seen = new Set<Element>();
    for (let i = 0; i < 12; i++) {
      await userEvent.tab({ shift: i >= 6 });
      expect(dialog).toContainElement(document.activeElement as HTMLElement);
      seen.add(document.activeElement as Element);
    }
    // Every control of the dialog is reached: close, Microsoft, the field and Select.
    expect(seen.size).toBe(4);
    // Focus sent behind the overlay comes back to the dialog's first control (its close button),
    // so the Enter that follows closes the dialog instead of pressing Play.
    playButton().focus();
    expect(document.activeElement).toBe(screen.getByTestId("account-close"));
    await userEvent.keyboard("{Enter}");
    expect(callsOf("launch_minecraft")).toHaveLength(0);
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
    expect(document.activeElement).toBe(chip);
  });

  it.each([
    ["a failed launch", (end: () => void) => end()],
    ["a game that ran and stopped", () => {
      act(() => emit("game-state", "running"));
      act(() => emit("game-state", "stopped"));
    }],
  ])("after %s the Play button has the focus again", async (_what, finish) => {
    await startApp();
    const launch = deferred();
    answer("launch_minecraft", () => launch.promise);
    playButton().focus();
    await userEvent.keyboard("{Enter}");
    expect(playButton()).toBeDisabled();
    // A browser drops the focus of a button that becomes disabled; jsdom keeps it, so the focus
    // is dropped by hand: an element that had it goes away.
    const elsewhere = document.createElement("input");
    document.body.appendChild(elsewhere);
    elsewhere.focus();
    elsewhere.remove();
    expect(document.activeElement).toBe(document.body);
    await act(async () => finish(() => launch.reject("Не удалось скачать Java")));
    await waitFor(() => expect(playButton()).toBeEnabled());
    expect(document.activeElement).toBe(playButton());
  });
});

describe("fields the back end saves on its own", () => {
  const SIGNED_IN: LauncherSettings = {
    ...STORED,
    accountType: "microsoft",
    msUsername: "Notch",
    msUuid: "069a79f4-44e9-4726-a5be-fca90e38aaf5",
    msAccessToken: "old-access",
    msRefreshToken: "old-refresh",
  };
  const REFRESHED: LauncherSettings = { ...SIGNED_IN, msUsername: "Notch2", msAccessToken: "new-access", msRefreshToken: "new-refresh" };
  const TOKENS = ["msUsername", "msAccessToken", "msRefreshToken"] as const;
  const tokensOf = (s: LauncherSettings) => TOKENS.map((k) => s[k]);
  const lastSaved = () => callsOf("update_settings").at(-1)?.settings as LauncherSettings;

  it("the next save after a refreshed launch keeps the new tokens", async () => {
    await startApp(SIGNED_IN);
    const launched = deferred();
    answer("launch_minecraft", () => launched.promise);
    await userEvent.click(playButton());
    // The launch refreshed the account, saved it and announced it before it answered.
    answer("get_settings", REFRESHED);
    await act(async () => {
      emit("settings-changed", null);
      launched.resolve(null);
    });
    await waitFor(() => expect(callsOf("get_settings")).toHaveLength(2));
    await userEvent.click(screen.getByRole("button", { name: "Vexorellium 1.21.4" }));
    await waitFor(() => expect(callsOf("update_settings")).toHaveLength(1));
    expect(tokensOf(lastSaved())).toEqual(["Notch2", "new-access", "new-refresh"]);
    expect(lastSaved().activeBuildId).toBe("default-1214");
  });

  it("a launch that refreshed the account and then failed leaves the new tokens for the next save", async () => {
    await startApp(SIGNED_IN);
    answer("get_settings", REFRESHED);
    answer("launch_minecraft", () => {
      emit("settings-changed", null);
      return Promise.reject("Не удалось загрузить файлы игры");
    });
    await userEvent.click(playButton());
    await waitFor(() => expect(toastText()).toBe("Не удалось загрузить файлы игры"));
    await waitFor(() => expect(callsOf("get_settings")).toHaveLength(2));
    await userEvent.click(screen.getByRole("button", { name: "Настройки" }));
    await userEvent.click(screen.getByRole("switch", { name: "FPS Boost" }));
    expect(tokensOf(lastSaved())).toEqual(["Notch2", "new-access", "new-refresh"]);
  });

  it("settings-changed takes the stored fields in and keeps a change still on its way", async () => {
    await startApp(SIGNED_IN);
    await userEvent.click(screen.getByRole("button", { name: "Настройки" }));
    const save = deferred();
    answer("update_settings", () => save.promise);
    await userEvent.click(screen.getByRole("switch", { name: "FPS Boost" }));
    const first = lastSaved();
    expect(first).toMatchObject({ fpsBoost: true, msAccessToken: "old-access" });

    // The store does not hold the player's change yet when the back end saves the refresh.
    answer("get_settings", REFRESHED);
    await act(async () => emit("settings-changed", null));
    await waitFor(() => expect(callsOf("get_settings")).toHaveLength(2));
    expect(screen.getByRole("switch", { name: "FPS Boost" })).toHaveAttribute("data-on", "true");

    // Its answer is the record as sent, older than the read for the tokens: they stay new.
    answer("get_settings", { ...REFRESHED, fpsBoost: true });
    await act(async () => save.resolve(first));
    answer("update_settings", ({ settings: s }) => s);
    await userEvent.click(screen.getByRole("switch", { name: "Скрывать лаунчер после запуска" }));
    expect(lastSaved()).toMatchObject({ fpsBoost: true, closeOnLaunch: false });
    expect(tokensOf(lastSaved())).toEqual(["Notch2", "new-access", "new-refresh"]);
  });

  it("a save asked for while the read is under way waits for it", async () => {
    await startApp(SIGNED_IN);
    await userEvent.click(screen.getByRole("button", { name: "Настройки" }));
    const read = deferred<LauncherSettings>();
    answer("get_settings", () => read.promise);
    act(() => emit("settings-changed", null));
    await waitFor(() => expect(callsOf("get_settings")).toHaveLength(2));
    await userEvent.click(screen.getByRole("switch", { name: "FPS Boost" }));
    expect(callsOf("update_settings")).toHaveLength(0);
    // Shown at once all the same.
    expect(screen.getByRole("switch", { name: "FPS Boost" })).toHaveAttribute("data-on", "true");
    await act(async () => read.resolve(REFRESHED));
    await waitFor(() => expect(callsOf("update_settings")).toHaveLength(1));
    expect(lastSaved()).toMatchObject({ fpsBoost: true });
    expect(tokensOf(lastSaved())).toEqual(["Notch2", "new-access", "new-refresh"]);
  });

  it("events close together make one read more, not one each", async () => {
    await startApp(SIGNED_IN);
    const read = deferred<LauncherSettings>();
    answer("get_settings", () => read.promise);
    act(() => {
      emit("settings-changed", null);
      emit("settings-changed", null);
      emit("settings-changed", null);
    });
    answer("get_settings", REFRESHED);
    await act(async () => read.resolve(SIGNED_IN));
    await waitFor(() => expect(callsOf("get_settings")).toHaveLength(3));
    await act(async () => new Promise((r) => setTimeout(r, 20)));
    expect(callsOf("get_settings")).toHaveLength(3);
    expect(screen.getByTestId("account-chip")).toHaveTextContent("Notch2");
  });
});

describe("start-up reads that fail", () => {
  it("a failed get_settings is tried again; its answer brings back the chip and the settings controls", async () => {
    scriptHappyStart();
    let tries = 0;
    answer("get_settings", () => (++tries === 1 ? Promise.reject("read settings: Permission denied") : STORED));
    render(<LauncherApp />);
    await waitFor(() => expect(callsOf("fetch_changelog")).toHaveLength(1));
    expect(screen.getByTestId("account-chip")).toBeDisabled();
    await waitFor(() => expect(screen.getByTestId("account-chip")).toBeEnabled());
    expect(screen.getByTestId("account-chip")).toHaveTextContent("Steve");
    await userEvent.click(screen.getByRole("button", { name: "Настройки" }));
    await userEvent.click(screen.getByRole("switch", { name: "FPS Boost" }));
    expect(callsOf("update_settings")).toEqual([{ settings: { ...STORED, fpsBoost: true } }]);
  });

  it("a failed get_builds is tried again, and a created build wakes the pills meanwhile", async () => {
    scriptHappyStart();
    reject("get_builds", "read builds: Permission denied");
    const created = { id: "b-1", name: "Mine", edition: "1.21.11", isDefault: false, createdAt: 1 };
    answer("create_build", created);
    answer("get_build_mods", []);
    render(<LauncherApp />);
    await waitFor(() => expect(callsOf("fetch_changelog")).toHaveLength(1));
    await userEvent.click(screen.getByRole("button", { name: "Сборки" }));
    expect(screen.getByRole("button", { name: "Vexorellium 1.21.11" })).toBeDisabled();
    // The next try of get_builds answers the list with the new build.
    answer("get_builds", [...BUILDS, created]);
    await userEvent.click(screen.getByRole("button", { name: "+ Создать сборку" }));
    await userEvent.type(screen.getByPlaceholderText("Название сборки..."), "Mine");
    await userEvent.click(screen.getByRole("button", { name: "Создать" }));
    await waitFor(() => expect(screen.getByRole("button", { name: "Mine" })).toBeEnabled());
    expect(screen.getByRole("button", { name: "Vexorellium 1.21.11" })).toBeEnabled();
  });

  it("the pause between tries grows", async () => {
    vi.useFakeTimers();
    scriptHappyStart();
    reject("get_builds", "read builds: Permission denied");
    render(<LauncherApp />);
    const tries = () => callsOf("get_builds").length;
    await act(async () => vi.advanceTimersByTimeAsync(10));
    expect(tries()).toBe(1);
    const seen: number[] = [];
    for (let ms = 0; ms < RETRY_FIRST_MS * 15; ms += 100) {
      await act(async () => vi.advanceTimersByTimeAsync(100));
      seen.push(tries());
    }
    // Tries at 1, 3, 7 and 15 pauses of the first length.
    const at = (n: number) => seen.findIndex((t) => t >= n) + 1;
    expect([at(2), at(3), at(4), at(5)].map((steps) => Math.round((steps * 100) / RETRY_FIRST_MS))).toEqual([1, 3, 7, 15]);
  });
});

describe("the wardrobe before its selection is read", () => {
  const WORN = { wings: 14, bodywear: -1, hat: -1, cape: -1, watch: "", pet: "" };

  it("a press while the read is pending saves nothing", async () => {
    scriptHappyStart();
    const profile = deferred();
    answer("fetch_profile", () => profile.promise);
    answer("save_wardrobe", { ok: true });
    render(<LauncherApp />);
    await waitFor(() => expect(callsOf("fetch_profile")).toHaveLength(1));
    await userEvent.click(screen.getByRole("button", { name: "Гардероб мой" }));
    expect(screen.getByTestId("wardrobe-status")).toHaveTextContent("Загрузка косметики");
    fireEvent.click(screen.getByTestId("catalog-grid").querySelector('[data-key="cosmetic_39"]')!);
    expect(callsOf("save_wardrobe")).toHaveLength(0);

    answer("fetch_wardrobe", { ok: true, wardrobe: WORN });
    await act(async () => profile.resolve({ ok: false }));
    await waitFor(() => expect(screen.queryByTestId("wardrobe-status")).toBeNull());
    expect(screen.getByTestId("slot-wings")).toHaveTextContent("Classic Wings");
    await userEvent.click(screen.getByTestId("catalog-grid").querySelector('[data-key="cosmetic_39"]')!);
    expect(callsOf("save_wardrobe")).toEqual([{ wardrobe: { ...WORN, wings: 39 } }]);
  });

  it("a refused fetch_profile leaves it unread: it says so, saves nothing, and reads it on its own later", async () => {
    scriptHappyStart();
    reject("fetch_profile", "Сервис аккаунтов недоступен");
    answer("fetch_wardrobe", { ok: true, wardrobe: WORN });
    answer("save_wardrobe", { ok: true });
    render(<LauncherApp />);
    await waitFor(() => expect(callsOf("fetch_changelog")).toHaveLength(1));
    await userEvent.click(screen.getByRole("button", { name: "Гардероб мой" }));
    expect(screen.getByTestId("wardrobe-status")).toHaveTextContent("Не удалось прочитать косметику");
    fireEvent.click(screen.getByTestId("catalog-grid").querySelector('[data-key="cosmetic_39"]')!);
    expect(callsOf("save_wardrobe")).toHaveLength(0);
    await waitFor(() => expect(screen.queryByTestId("wardrobe-status")).toBeNull());
    expect(screen.getByTestId("slot-wings")).toHaveTextContent("Classic Wings");
  });
});

describe("toasts and tips over the controls", () => {
  it("a toast takes no press: one on it dismisses it and still reaches the control beneath; Escape dismisses it", async () => {
    await startApp();
    reject("launch_minecraft", "Запуск уже выполняется");
    await userEvent.click(playButton());
    await waitFor(() => expect(toastText()).toBe("Запуск уже выполняется"));
    const toast = screen.getByRole("status");
    vi.spyOn(toast, "getBoundingClientRect").mockReturnValue(new DOMRect(700, 560, 300, 40));
    // A press outside leaves it; one inside (the browser hands it to the control under the toast).
    fireEvent.pointerDown(screen.getByTestId("account-chip"), { clientX: 100, clientY: 100 });
    expect(toastText()).toBe("Запуск уже выполняется");
    fireEvent.pointerDown(playButton(), { clientX: 720, clientY: 580 });
    expect(toastText()).toBeNull();

    await userEvent.click(playButton());
    await waitFor(() => expect(toastText()).toBe("Запуск уже выполняется"));
    await userEvent.keyboard("{Escape}");
    expect(toastText()).toBeNull();
  });

  it("a title shows the page's own tip while the pointer rests on it", async () => {
    await startApp();
    const pill = screen.getByRole("button", { name: "Vexorellium 1.21.4" });
    fireEvent.pointerOver(pill);
    expect(screen.getByTestId("page-tip")).toHaveTextContent("Vexorellium 1.21.4");
    fireEvent.pointerOver(screen.getByText("Vexorellium Client"));
    expect(screen.queryByTestId("page-tip")).toBeNull();
  });
});
