import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { answer, bridge, callsOf, deferred, reject, resetBridge } from "../testing/fakeBridge";
import BuildsScreen, { type BuildsScreenProps } from "./BuildsScreen";
import type { BuildModEntry, BuildProfile, ModSearchHit } from "../types";

vi.mock("../bridge", async () => (await import("../testing/fakeBridge")).bridge);

const DEFAULT: BuildProfile = { id: "default-12111", name: "Vexorellium 1.21.11", edition: "1.21.11", isDefault: true, createdAt: 0 };
const CUSTOM: BuildProfile = { id: "custom-1700000000", name: "Моя сборка", edition: "26.3", isDefault: false, createdAt: 1700000000 };

const MODS: BuildModEntry[] = [
  { filename: "vexorellium-client.jar", name: "Vexorellium Client", version: "2.26.0", enabled: true, isCore: true, sizeBytes: 1_572_864, projectId: null },
  { filename: "sodium.jar.disabled", name: "Sodium", version: "", enabled: false, isCore: false, sizeBytes: 0, projectId: "AANobbMI" },
];

function hit(i: number, over: Partial<ModSearchHit> = {}): ModSearchHit {
  return { projectId: `p${i}`, slug: `mod-${i}`, title: `Mod ${i}`, description: `desc ${i}`, iconUrl: null, downloads: 1_250_000, installed: false, conflictReason: null, ...over };
}

function props(over: Partial<BuildsScreenProps> = {}): BuildsScreenProps {
  return {
    lang: "ru",
    builds: [DEFAULT, CUSTOM],
    activeBuild: DEFAULT,
    buildChoiceReady: true,
    onSelectBuild: vi.fn(),
    onBuildsChanged: vi.fn(),
    onToast: vi.fn(),
    ...over,
  };
}

beforeEach(() => {
  vi.clearAllMocks();
  resetBridge();
  answer("get_build_mods", MODS);
});
afterEach(() => vi.useRealTimers());

describe("mods view", () => {
  it("lists the active build's mods; a core mod has a disabled switch and no delete", async () => {
    render(<BuildsScreen {...props()} />);
    const rows = await screen.findAllByTestId("mod-row");
    expect(callsOf("get_build_mods")).toEqual([{ buildId: "default-12111" }]);
    expect(rows[0]).toHaveTextContent("Vexorellium ClientЯдро2.26.0 · 1.5 MB");
    const coreSwitch = within(rows[0]).getByRole("button", { name: "Toggle mod" });
    expect(coreSwitch).toBeDisabled();
    expect(coreSwitch).toHaveAttribute("data-on", "true");
    expect(within(rows[0]).queryByTestId("remove-mod")).toBeNull();
    fireEvent.click(coreSwitch);
    expect(callsOf("toggle_mod")).toHaveLength(0);
    expect(rows[1]).toHaveTextContent("Sodium1 KB");
    expect(within(rows[1]).getByText("Sodium")).toHaveClass("line-through");
    expect(screen.queryByTitle("Delete build")).toBeNull();
  });

  it("switches and removes a mod, then lists again", async () => {
    const p = props();
    answer("toggle_mod", "sodium.jar");
    answer("remove_mod", null);
    render(<BuildsScreen {...p} />);
    const rows = await screen.findAllByTestId("mod-row");
    await userEvent.click(within(rows[1]).getByRole("button", { name: "Toggle mod" }));
    expect(callsOf("toggle_mod")).toEqual([{ buildId: "default-12111", filename: "sodium.jar.disabled" }]);
    await waitFor(() => expect(callsOf("get_build_mods")).toHaveLength(2));
    expect(p.onToast).not.toHaveBeenCalled();
    await userEvent.click(within((await screen.findAllByTestId("mod-row"))[1]).getByTestId("remove-mod"));
    await waitFor(() => expect(p.onToast).toHaveBeenCalledWith("Мод удалён"));
    expect(callsOf("remove_mod")).toEqual([{ buildId: "default-12111", filename: "sodium.jar.disabled" }]);
    expect(callsOf("get_build_mods")).toHaveLength(3);
  });

  it("reports a failed listing and shows the empty text", async () => {
    const p = props({ lang: "en" });
    reject("get_build_mods", "read_dir: No such file or directory (os error 2)");
    render(<BuildsScreen {...p} />);
    await waitFor(() => expect(p.onToast).toHaveBeenCalledWith("read_dir: No such file or directory (os error 2)", "err"));
    expect(screen.getByText("No extra mods in this build yet")).toBeInTheDocument();
  });

  it("opens the mods folder without waiting and ignores its failure", async () => {
    const p = props();
    reject("open_folder", "explorer missing");
    render(<BuildsScreen {...p} />);
    await userEvent.click(screen.getByRole("button", { name: "Папка" }));
    expect(callsOf("open_folder")).toEqual([{ buildId: "default-12111", modsOnly: true }]);
    await act(async () => undefined);
    expect(p.onToast).not.toHaveBeenCalled();
  });
});

describe("modpack import", () => {
  it.each([
    ["cancelled (null)", null],
    ["a list of paths", ["/home/u/a.mrpack", "/home/u/b.mrpack"]],
    ["an empty list", []],
  ])("a dialog answering %s starts nothing and says nothing", async (_what, chosen) => {
    const p = props();
    bridge.openFileDialog.mockResolvedValue(chosen);
    render(<BuildsScreen {...p} />);
    await userEvent.click(screen.getByRole("button", { name: "Импорт .mrpack" }));
    expect(bridge.openFileDialog).toHaveBeenCalledWith({ multiple: false, filters: [{ name: "Modrinth Modpack", extensions: ["mrpack"] }] });
    await act(async () => undefined);
    expect(callsOf("modrinth_import_mrpack")).toHaveLength(0);
    expect(p.onToast).not.toHaveBeenCalled();
    expect(screen.getByRole("button", { name: "Импорт .mrpack" })).toBeEnabled();
  });

  it("imports the chosen pack, lists the mods and counts the files", async () => {
    const p = props();
    bridge.openFileDialog.mockResolvedValue("/home/u/pack.mrpack");
    const done = deferred<number>();
    answer("modrinth_import_mrpack", () => done.promise);
    render(<BuildsScreen {...p} />);
    await userEvent.click(screen.getByRole("button", { name: "Импорт .mrpack" }));
    expect(screen.getByRole("button", { name: "Импорт .mrpack" })).toBeDisabled();
    await act(async () => done.resolve(3));
    await waitFor(() => expect(p.onToast).toHaveBeenCalledWith("Импортировано файлов: 3"));
    expect(callsOf("modrinth_import_mrpack")).toEqual([{ buildId: "default-12111", path: "/home/u/pack.mrpack" }]);
    expect(callsOf("get_build_mods")).toHaveLength(2);
    expect(screen.getByRole("button", { name: "Импорт .mrpack" })).toBeEnabled();
  });
});

describe("Modrinth view", () => {
  it("searches once, 260 ms after the last change, and pages by 25", async () => {
    vi.useFakeTimers();
    let page = 0;
    answer("modrinth_search", () => Array.from({ length: 2 }, (_, i) => hit(page * 10 + i)));
    render(<BuildsScreen {...props()} />);
    await act(async () => undefined);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Моды Modrinth" })));
    const field = screen.getByPlaceholderText("Поиск модов на Modrinth...");
    expect(field).toHaveFocus();
    await act(async () => vi.advanceTimersByTime(259));
    expect(callsOf("modrinth_search")).toHaveLength(0);
    await act(async () => vi.advanceTimersByTime(1));
    expect(callsOf("modrinth_search")).toEqual([{ buildId: "default-12111", query: "", offset: 0 }]);
    for (const text of ["s", "so", "sod", "sodi", "sodiu"]) {
      fireEvent.change(field, { target: { value: text } });
      await act(async () => vi.advanceTimersByTime(100));
    }
    expect(callsOf("modrinth_search")).toHaveLength(1);
    await act(async () => vi.advanceTimersByTime(160));
    expect(callsOf("modrinth_search")).toEqual([
      { buildId: "default-12111", query: "", offset: 0 },
      { buildId: "default-12111", query: "sodiu", offset: 0 },
    ]);
    expect(screen.getAllByTestId("hit-row")).toHaveLength(2);
    page = 1;
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Показать ещё" })));
    page = 2;
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Показать ещё" })));
    expect(callsOf("modrinth_search").slice(2).map((a) => a.offset)).toEqual([25, 50]);
    expect(screen.getAllByTestId("hit-row").map((r) => within(r).getByText(/^Mod /).textContent)).toEqual([
      "Mod 0", "Mod 1", "Mod 10", "Mod 11", "Mod 20", "Mod 21",
    ]);
  });

  it("leaving the view before the timer fires cancels the search", async () => {
    vi.useFakeTimers();
    answer("modrinth_search", []);
    render(<BuildsScreen {...props()} />);
    await act(async () => undefined);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Моды Modrinth" })));
    await act(async () => vi.advanceTimersByTime(200));
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Назад" })));
    await act(async () => vi.advanceTimersByTime(1000));
    expect(callsOf("modrinth_search")).toHaveLength(0);
  });

  it("shows installed before conflict, conflict with its reason, and installs with the dependency count", async () => {
    const p = props();
    answer("modrinth_search", [
      hit(1, { installed: true, conflictReason: "clash" }),
      hit(2, { conflictReason: "Несовместим с Sodium" }),
      hit(3, { title: "Lithium", downloads: 999, iconUrl: "https://cdn.example/i.png" }),
      hit(4, { title: "Iris" }),
    ]);
    const install = deferred();
    answer("modrinth_install", () => install.promise);
    render(<BuildsScreen {...p} />);
    await userEvent.click(screen.getByRole("button", { name: "Моды Modrinth" }));
    const rows = await screen.findAllByTestId("hit-row", {}, { timeout: 2000 });
    expect(rows[0]).toHaveTextContent("В сборке");
    expect(rows[0]).not.toHaveTextContent("Конфликт");
    expect(within(rows[1]).getByTitle("Несовместим с Sodium")).toHaveTextContent("Конфликт");
    expect(rows[2]).toHaveTextContent("999");
    expect(rows[3]).toHaveTextContent("1.3M");
    expect(rows[2].querySelector("img")).toHaveAttribute("src", "https://cdn.example/i.png");
    await userEvent.click(within(rows[2]).getByRole("button", { name: "Добавить" }));
    expect(within(rows[2]).getByRole("button", { name: "Установка..." })).toBeDisabled();
    expect(within(rows[3]).getByRole("button", { name: "Добавить" })).toBeEnabled();
    await act(async () => install.resolve({ installedFilename: "lithium.jar", versionNumber: "0.15.0", dependenciesAdded: ["a.jar", "b.jar"] }));
    await waitFor(() => expect(p.onToast).toHaveBeenCalledWith("Lithium 0.15.0 (+2 dep)"));
    expect(callsOf("modrinth_install")).toEqual([{ buildId: "default-12111", projectId: "p3" }]);
    expect(screen.getAllByTestId("hit-row")[2]).toHaveTextContent("В сборке");

    answer("modrinth_install", { installedFilename: "iris.jar", versionNumber: "1.8", dependenciesAdded: [] });
    await userEvent.click(within(screen.getAllByTestId("hit-row")[3]).getByRole("button", { name: "Добавить" }));
    await waitFor(() => expect(p.onToast).toHaveBeenCalledWith("Iris 1.8"));
  });

  it("a failed install keeps the hit and clears the marker", async () => {
    const p = props({ lang: "en" });
    answer("modrinth_search", [hit(1)]);
    reject("modrinth_install", "Modrinth project: 404 Not Found");
    render(<BuildsScreen {...p} />);
    await userEvent.click(screen.getByRole("button", { name: "Modrinth Mods" }));
    const row = (await screen.findAllByTestId("hit-row", {}, { timeout: 2000 }))[0];
    await userEvent.click(within(row).getByRole("button", { name: "Add" }));
    await waitFor(() => expect(p.onToast).toHaveBeenCalledWith("Modrinth project: 404 Not Found", "err"));
    expect(within(row).getByRole("button", { name: "Add" })).toBeEnabled();
  });

  it("a new active build lists its mods and searches the empty query at once", async () => {
    const p = props();
    answer("modrinth_search", []);
    const { rerender } = render(<BuildsScreen {...p} />);
    await userEvent.click(screen.getByRole("button", { name: "Моды Modrinth" }));
    await userEvent.type(screen.getByPlaceholderText("Поиск модов на Modrinth..."), "iris");
    await waitFor(() => expect(callsOf("modrinth_search")).toHaveLength(1), { timeout: 2000 });
    rerender(<BuildsScreen {...p} activeBuild={CUSTOM} />);
    expect(callsOf("modrinth_search")[1]).toEqual({ buildId: "custom-1700000000", query: "", offset: 0 });
    expect(callsOf("get_build_mods").at(-1)).toEqual({ buildId: "custom-1700000000" });
    expect(screen.getByPlaceholderText("Поиск модов на Modrinth...")).toHaveValue("iris");
  });

  it("a build pill returns to the mods view", async () => {
    const p = props();
    answer("modrinth_search", []);
    render(<BuildsScreen {...p} />);
    await userEvent.click(screen.getByRole("button", { name: "Моды Modrinth" }));
    await userEvent.click(screen.getByRole("button", { name: "Моя сборка" }));
    expect(p.onSelectBuild).toHaveBeenCalledWith("custom-1700000000");
    expect(screen.getByRole("button", { name: "Папка" })).toBeInTheDocument();
  });
});

describe("builds", () => {
  it("deletes a created build and makes the primary one active", async () => {
    const p = props({ activeBuild: CUSTOM });
    answer("delete_build", [DEFAULT]);
    render(<BuildsScreen {...p} />);
    await userEvent.click(screen.getByTitle("Delete build"));
    await waitFor(() => expect(p.onBuildsChanged).toHaveBeenCalledWith([DEFAULT], "default-12111"));
    expect(callsOf("delete_build")).toEqual([{ buildId: "custom-1700000000" }]);
    expect(p.onToast).toHaveBeenCalledWith("Сборка удалена");
  });

  it("creates a build with the chosen edition and the name the back end gave it", async () => {
    const p = props({ lang: "en" });
    const created = { ...CUSTOM, name: "Сборка vanilla", edition: "vanilla" };
    answer("create_build", created);
    answer("get_builds", [DEFAULT, created]);
    render(<BuildsScreen {...p} />);
    await userEvent.click(screen.getByRole("button", { name: "+ New Build" }));
    expect(screen.getByPlaceholderText("Build name...")).toHaveFocus();
    await userEvent.click(screen.getByRole("button", { name: "Vanilla 1.21.11" }));
    await userEvent.click(screen.getByRole("button", { name: "Create" }));
    await waitFor(() => expect(p.onToast).toHaveBeenCalledWith('Build "Сборка vanilla" created'));
    expect(callsOf("create_build")).toEqual([{ name: "", edition: "vanilla" }]);
    expect(p.onBuildsChanged).toHaveBeenCalledWith([DEFAULT, created], created.id);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("a failed creation keeps the dialog and its contents; cancel keeps them for the next opening", async () => {
    const p = props();
    reject("create_build", "write builds: denied");
    render(<BuildsScreen {...p} />);
    await userEvent.click(screen.getByRole("button", { name: "+ Создать сборку" }));
    await userEvent.type(screen.getByPlaceholderText("Название сборки..."), "PvP{Enter}");
    await waitFor(() => expect(p.onToast).toHaveBeenCalledWith("write builds: denied", "err"));
    expect(screen.getByPlaceholderText("Название сборки...")).toHaveValue("PvP");
    await userEvent.click(screen.getByRole("button", { name: "Fabric 1.21.4" }));
    await userEvent.click(screen.getByRole("button", { name: "Отмена" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    await userEvent.click(screen.getByRole("button", { name: "+ Создать сборку" }));
    expect(screen.getByPlaceholderText("Название сборки...")).toHaveValue("PvP");
    expect(screen.getByRole("button", { name: "Fabric 1.21.4" })).toHaveClass("active");
    await userEvent.click(screen.getByTestId("new-build-overlay"));
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});

describe("the new-build dialog and the keyboard", () => {
  it("Tab cycles inside the dialog and closing it gives the focus back to its button", async () => {
    render(<BuildsScreen {...props()} />);
    const opener = screen.getByRole("button", { name: "+ Создать сборку" });
    await userEvent.click(opener);
    const dialog = screen.getByRole("dialog");
    const field = screen.getByPlaceholderText("Название сборки...");
    expect(document.activeElement).toBe(field);
    const seen = new Set<Element>([field]);
    // Seven presses go once round the field, four editions, Cancel and Create, back to the field.
    for (let i = 0; i < 7; i++) {
      await userEvent.tab();
      expect(dialog).toContainElement(document.activeElement as HTMLElement);
      seen.add(document.activeElement as Element);
    }
    expect(seen.size).toBe(7);
    expect(document.activeElement).toBe(field);
    await userEvent.tab({ shift: true });
    expect(document.activeElement).toBe(screen.getByRole("button", { name: "Создать" }));
    await userEvent.click(screen.getByRole("button", { name: "Отмена" }));
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
    expect(document.activeElement).toBe(opener);
  });

  it("a build pill cannot be pressed before the settings and the build list have arrived", async () => {
    const p = props({ buildChoiceReady: false, builds: [DEFAULT, { ...CUSTOM, name: "Ж".repeat(150) }] });
    render(<BuildsScreen {...p} />);
    const long = screen.getByRole("button", { name: "Ж".repeat(150) });
    expect(long).toBeDisabled();
    expect(long).toHaveAttribute("title", "Ж".repeat(150));
    await userEvent.click(long);
    expect(p.onSelectBuild).not.toHaveBeenCalled();
  });
});

describe("a long mod list and the keyboard", () => {
  const MANY: BuildModEntry[] = Array.from({ length: 300 }, (_, i) => ({
    filename: `mod-${String(i).padStart(3, "0")}.jar`,
    name: `Mod ${i}`,
    version: "1.0",
    enabled: true,
    isCore: false,
    sizeBytes: 1024,
    projectId: null,
  }));

  it.each([
    ["a switch", "Toggle mod", (list: BuildModEntry[]) => list.map((m, i) => (i === 250 ? { ...m, filename: `${m.filename}.disabled`, enabled: false } : m))],
    ["a removal", "remove-mod", (list: BuildModEntry[]) => list.filter((_, i) => i !== 250)],
  ])("after %s the list is listed again in place: same element, same scroll, no spinner", async (_, control, after) => {
    answer("get_build_mods", MANY);
    answer("toggle_mod", "mod-250.jar.disabled");
    answer("remove_mod", null);
    render(<BuildsScreen {...props()} />);
    const list = screen.getByTestId("mod-list");
    await waitFor(() => expect(screen.getAllByTestId("mod-row")).toHaveLength(300));
    list.scrollTop = 9000;
    const again = deferred<BuildModEntry[]>();
    answer("get_build_mods", () => again.promise);
    const row = screen.getAllByTestId("mod-row")[250];
    const button = control === "Toggle mod" ? within(row).getByRole("button", { name: control }) : within(row).getByTestId(control);
    await userEvent.click(button);
    await waitFor(() => expect(callsOf("get_build_mods")).toHaveLength(2));
    expect(screen.queryByTestId("spinner")).toBeNull();
    expect(screen.getAllByTestId("mod-row")).toHaveLength(300);
    await act(async () => again.resolve(after(MANY)));
    expect(screen.getByTestId("mod-list")).toBe(list);
    expect(within(screen.getAllByTestId("mod-row")[249]).getByText("Mod 249")).toBeInTheDocument();
  });

  it("a switched mod keeps its row, so its switch keeps the focus", async () => {
    answer("toggle_mod", "sodium.jar");
    render(<BuildsScreen {...props()} />);
    const rows = await screen.findAllByTestId("mod-row");
    const toggle = within(rows[1]).getByRole("button", { name: "Toggle mod" });
    toggle.focus();
    answer("get_build_mods", [MODS[0], { ...MODS[1], filename: "sodium.jar", enabled: true }]);
    await userEvent.keyboard("{Enter}");
    await waitFor(() => expect(within(screen.getAllByTestId("mod-row")[1]).getByRole("button", { name: "Toggle mod" })).toHaveAttribute("data-on", "true"));
    expect(within(screen.getAllByTestId("mod-row")[1]).getByRole("button", { name: "Toggle mod" })).toHaveFocus();
  });

  it("another build's list starts from the spinner", async () => {
    const p = props();
    const { rerender } = render(<BuildsScreen {...p} />);
    await screen.findAllByTestId("mod-row");
    const other = deferred<BuildModEntry[]>();
    answer("get_build_mods", () => other.promise);
    rerender(<BuildsScreen {...p} activeBuild={CUSTOM} />);
    expect(await screen.findByTestId("spinner")).toBeInTheDocument();
    await act(async () => other.resolve([]));
  });

  it("a late answer for the build the player left shows none of its rows", async () => {
    const first = deferred<BuildModEntry[]>();
    answer("get_build_mods", () => first.promise);
    const p = props();
    const { rerender } = render(<BuildsScreen {...p} />);
    const second = deferred<BuildModEntry[]>();
    answer("get_build_mods", () => second.promise);
    rerender(<BuildsScreen {...p} activeBuild={CUSTOM} />);
    await waitFor(() => expect(callsOf("get_build_mods")).toEqual([{ buildId: "default-12111" }, { buildId: "custom-1700000000" }]));

    await act(async () => first.resolve(MODS));
    expect(screen.queryAllByTestId("mod-row")).toHaveLength(0);
    expect(screen.getByTestId("spinner")).toBeInTheDocument();

    const own: BuildModEntry = { ...MODS[1], filename: "iris.jar", name: "Iris", enabled: true };
    await act(async () => second.resolve([own]));
    const rows = screen.getAllByTestId("mod-row");
    expect(rows).toHaveLength(1);
    expect(rows[0]).toHaveTextContent("Iris");
    answer("toggle_mod", "iris.jar.disabled");
    await userEvent.click(within(rows[0]).getByRole("button", { name: "Toggle mod" }));
    expect(callsOf("toggle_mod")).toEqual([{ buildId: "custom-1700000000", filename: "iris.jar" }]);
  });

  // The shell's side: the deleted build leaves the list and the primary one becomes active.
  function Shell({ initial }: { initial: BuildProfile[] }) {
    const [builds, setBuilds] = useState(initial);
    const [active, setActive] = useState(initial[1]);
    return (
      <BuildsScreen
        {...props()}
        builds={builds}
        activeBuild={active}
        onBuildsChanged={(list, id) => {
          setBuilds(list);
          setActive(list.find((b) => b.id === id) ?? list[0]);
        }}
      />
    );
  }
  const THIRD: BuildProfile = { ...CUSTOM, id: "custom-2", name: "Третья" };

  it.each([
    ["the build that followed it", [DEFAULT, CUSTOM, THIRD], "Третья"],
    ["the new-build button when it was the last", [DEFAULT, CUSTOM], "+ Создать сборку"],
  ])("deleting with Enter gives the focus to %s", async (_, initial, focused) => {
    answer("delete_build", initial.filter((b) => b.id !== CUSTOM.id));
    render(<Shell initial={initial} />);
    screen.getByTitle("Delete build").focus();
    await userEvent.keyboard("{Enter}");
    await waitFor(() => expect(screen.queryByTitle("Delete build")).toBeNull());
    expect(screen.getByRole("button", { name: focused })).toHaveFocus();
  });
});
