// Drives the built page in Debian's Chromium against the development host (started by run.sh):
// every screen, a launch with a fake runtime, a Modrinth install, a modpack import, a cosmetic,
// memory and language; the layout at the window's first and smallest sizes and the slider's
// colours as drawn; a screenshot of each screen goes to E2E_ARTIFACTS.
import { chromium } from "playwright-core";
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { SIZES, atEverySize, cutWithEllipsis, outsideWindow, sliderFaults, slotFaults, topsOf } from "./layout.mjs";

const { E2E_URL, E2E_GAME, E2E_PACK, E2E_STOP, E2E_PROFILE, E2E_ARTIFACTS } = process.env;
const origin = new URL(E2E_URL).origin;

function fail(message) {
  throw new Error(message);
}

async function waitUntil(what, check, timeoutMs = 20_000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const result = await check();
    if (result) return result;
    if (Date.now() > end) fail(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

const readText = (path) => (existsSync(path) ? readFileSync(path, "utf8") : "");
const settingsFile = () => JSON.parse(readText(join(E2E_GAME, "launcher_settings.json")) || "{}");

const context = await chromium.launchPersistentContext(E2E_PROFILE, {
  executablePath: "/usr/bin/chromium",
  headless: true,
  args: [
    "--headless",
    "--no-sandbox",
    "--disable-gpu",
    "--disable-quic",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
  ],
  viewport: { width: 1040, height: 640 },
});

// Nothing leaves the machine: skin renders and other outside pictures are refused.
const refused = new Set();
await context.route("**/*", (route) => {
  const url = route.request().url();
  if (url.startsWith(origin)) return route.continue();
  refused.add(new URL(url).host);
  return route.abort();
});

const page = await context.newPage();
const pageErrors = [];
page.on("pageerror", (e) => pageErrors.push(String(e)));

// One worn item of each slot with a long name: "Pink Nightmare Wings", "Lunar Dragon Backpack",
// "Winter Wizard Hat", "Premium VX Cape", "Audemars Piguet Royal Oak Offshore", "Морской осьминожек".
const LONG_NAMES = ["cosmetic_39", "cosmetic_109", "cosmetic_96", "cosmetic_105", "quorin_ap_offshore", "quorin_sea_octopus"];

const step = (name) => console.log(`e2e: ${name}`);
const shot = (name) => page.screenshot({ path: join(E2E_ARTIFACTS, `${name}.png`), animations: "disabled" });
const rail = (label) => page.locator(`nav button[aria-label="${label}"]`);
const toast = page.getByRole("status");

// Runs an action that saves the settings and waits for the page to get the answer, so that a
// late answer cannot overwrite what the next step changes.
async function saving(action) {
  const answered = page.waitForResponse((r) => r.url().endsWith("/invoke/update_settings"));
  await action();
  await answered;
}

async function expectToast(pattern) {
  await toast.filter({ hasText: pattern }).first().waitFor({ timeout: 20_000 });
}

try {
  step("first screen in Russian");
  await page.goto(E2E_URL);
  await page.getByRole("button", { name: "ИГРАТЬ" }).waitFor();
  for (const text of ["Vexorellium Client", "Что нового", "Друзья онлайн", "RAM: 4 ГБ", "Сейчас никого нет онлайн"]) {
    await page.getByText(text, { exact: true }).first().waitFor();
  }
  for (const label of ["Запуск", "Гардероб мой", "Сборки", "Профиль", "Настройки"]) await rail(label).waitFor();
  // The back end's own defaults have arrived (its nickname, not the page's initial "Player").
  await page.getByTestId("account-chip").filter({ hasText: "VexoPlayer" }).waitFor();
  const logoOk = await page.locator('img[alt="Vexorellium"]').first().evaluate((img) => img.complete && img.naturalWidth === 256);
  if (!logoOk) fail("the logo did not load");
  await shot("play");

  step("offline nickname");
  await page.getByTestId("account-chip").click();
  await page.getByText("Аккаунт Minecraft").waitFor();
  const nick = page.getByPlaceholder("Никнейм...");
  await nick.fill("E2E_Tester");
  // The panel's gradient lies over the dialog's own dark background, not in place of it.
  const dialogLook = await page.getByRole("dialog").evaluate((box) => {
    const style = getComputedStyle(box);
    return `${style.backgroundColor} ${style.backgroundImage.startsWith("linear-gradient") ? "gradient" : style.backgroundImage}`;
  });
  if (dialogLook !== "rgb(13, 19, 21) gradient") fail(`the account dialog's background: ${dialogLook}`);
  await shot("account");
  await saving(() => nick.press("Enter"));
  await expectToast("Оффлайн ник: E2E_Tester");
  await page.getByTestId("account-chip").filter({ hasText: "E2E_Tester" }).waitFor();
  await waitUntil("the nickname in the settings file", () => settingsFile().nickname === "E2E_Tester");

  step("launch with the fake runtime");
  await saving(() => page.getByRole("button", { name: "Vexorellium 1.21.4" }).click());
  await waitUntil("the active build saved", () => settingsFile().activeBuildId === "default-1214");
  await page.getByText("Fabric 1.21.4 · v2.26.0").waitFor();
  await page.getByRole("button", { name: "ИГРАТЬ" }).click();
  await page.getByRole("button", { name: "ЗАПУСК..." }).waitFor({ timeout: 5_000 }).catch(() => undefined);
  const running = page.getByRole("button", { name: "В ИГРЕ" });
  await running.waitFor({ timeout: 60_000 });
  if (!(await running.isDisabled())) fail("the Play button is enabled while the game runs");
  await page.getByTestId("launch-progress").filter({ hasText: "100%" }).waitFor();
  await shot("play-running");
  writeFileSync(E2E_STOP, "");
  await page.getByRole("button", { name: "ИГРАТЬ" }).waitFor({ timeout: 20_000 });
  if ((await page.getByTestId("launch-progress").count()) !== 0) fail("the progress stayed after the game stopped");

  step("wardrobe");
  await rail("Гардероб мой").click();
  // The panels stay where they are when the first item is worn and "Снять всё" appears.
  const wardrobePanels = ["main section", "main section + section"];
  await page.locator('[data-key="cosmetic_14"]').waitFor();
  const bare = {};
  await atEverySize(page, async (size) => (bare[size] = await topsOf(page, wardrobePanels)));
  await page.locator('[data-key="cosmetic_14"]').click();
  await page.getByRole("button", { name: "Снять всё" }).waitFor();
  await atEverySize(page, async (size) => {
    const worn = await topsOf(page, wardrobePanels);
    if (worn.join() !== bare[size].join()) fail(`at ${size} the wardrobe panels moved from ${bare[size]} to ${worn}`);
  });
  await page.locator('[data-key="quorin_corgi"]').click();
  await page.getByTestId("slot-wings").filter({ hasText: "Classic Wings" }).waitFor();
  const cosmetics = join(E2E_GAME, "config", "vexorellium-cosmetics.properties");
  const quorin = join(E2E_GAME, "config", "vexorellium-quorin-cosmetics.properties");
  await waitUntil("wings=14 in the client's cosmetics file", () => readText(cosmetics).includes("\nwings=14\n"));
  await waitUntil("z_pet=corgi in the client's Quorin file", () => readText(quorin).includes("\nz_pet=corgi\n"));
  await page.getByPlaceholder("Поиск косметики...").fill("shadow");
  await waitUntil("three shadow items", async () => (await page.locator("[data-key]").count()) === 3);
  await page.getByPlaceholder("Поиск косметики...").fill("");
  await page.getByRole("button", { name: "Снять всё" }).waitFor();
  await shot("wardrobe");

  step("wardrobe: long names in every slot");
  for (const key of LONG_NAMES) await page.locator(`[data-key="${key}"]`).click();
  await page.getByTestId("slot-watch").filter({ hasText: "Audemars" }).waitFor();
  await atEverySize(page, async (size) => {
    const faults = await slotFaults(page);
    if (faults.length) fail(`wardrobe slots at ${size}: ${faults.join("; ")}`);
    await shot(`wardrobe-slots-${size}`);
  });

  step("builds: Modrinth install");
  await rail("Сборки").click();
  await page.getByRole("button", { name: "Vexorellium 1.21.11" }).click();
  await page.getByRole("heading", { name: "Vexorellium 1.21.11" }).waitFor();
  await page.getByRole("button", { name: "Моды Modrinth" }).click();
  const sodium = page.getByTestId("hit-row").filter({ hasText: /^Sodium/ }).first();
  await sodium.waitFor({ timeout: 20_000 });
  await sodium.getByRole("button", { name: "Добавить" }).click();
  await expectToast(/^Sodium \S+/);
  await sodium.getByText("В сборке").waitFor();
  await waitUntil("the Sodium jar in the mods folder", () => existsSync(join(E2E_GAME, "mods", "sodium-fabric-0.6.13+mc1.21.11.jar")));
  await shot("builds-modrinth");
  await page.getByRole("button", { name: "Назад" }).click();
  await page.getByTestId("mod-row").filter({ hasText: "Sodium" }).waitFor();

  step("builds: modpack import");
  // The development host has no native dialogs: stand in for the shell's file chooser only,
  // passing every command on to the host unchanged.
  await page.evaluate((packPath) => {
    window.webkit = {
      messageHandlers: {
        vexo: {
          async postMessage(message) {
            const { name, args } = JSON.parse(message);
            if (name === "dialog.open") return JSON.stringify({ ok: packPath });
            const response = await fetch(`/invoke/${name}`, { method: "POST", body: JSON.stringify(args) });
            const body = await response.json();
            return JSON.stringify(response.ok ? { ok: body } : { error: body.error });
          },
        },
      },
    };
  }, E2E_PACK);
  await page.getByRole("button", { name: "Импорт .mrpack" }).click();
  await expectToast(/^Импортировано файлов: [1-9]\d*$/);
  await page.evaluate(() => delete window.webkit);
  await page.getByTestId("mod-row").filter({ hasText: "NoChatReports" }).first().waitFor();
  if (!existsSync(join(E2E_GAME, "config", "sodium-options.json"))) fail("the pack's overrides were not copied");
  await shot("builds");

  step("builds: the panel stays put when the delete button appears");
  // The list's place inside the panel: the pills above it may wrap to a second row.
  const listInPanel = async () => {
    const [panel, list] = await topsOf(page, ["main section", '[data-testid="mod-list"]']);
    return list - panel;
  };
  const defaultBuild = {};
  await atEverySize(page, async (size) => (defaultBuild[size] = await listInPanel()));
  await page.getByRole("button", { name: "+ Создать сборку" }).click();
  await page.getByPlaceholder("Название сборки...").fill("Layout check");
  await page.getByRole("button", { name: "Создать", exact: true }).click();
  await expectToast("Сборка «Layout check» создана");
  await page.getByRole("button", { name: "Delete build" }).waitFor();
  await atEverySize(page, async (size) => {
    const created = await listInPanel();
    if (created !== defaultBuild[size]) fail(`at ${size} the mod list moved from ${defaultBuild[size]} to ${created} px in its panel`);
  });
  await page.getByRole("button", { name: "Delete build" }).click();
  await expectToast("Сборка удалена");
  await page.getByRole("heading", { name: "Vexorellium 1.21.11" }).waitFor();

  step("builds: a long name without spaces stays inside the window");
  const longName = "Ж".repeat(150);
  await page.getByRole("button", { name: "+ Создать сборку" }).click();
  // The dialog holds the keyboard: Tab goes round its own controls only.
  const newBuild = page.getByRole("dialog");
  for (let i = 0; i < 10; i++) {
    await page.keyboard.press("Tab");
    if (!(await newBuild.evaluate((box) => box.contains(document.activeElement)))) fail(`Tab ${i + 1} left the new-build dialog`);
  }
  await page.getByPlaceholder("Название сборки...").fill(longName);
  await page.getByRole("button", { name: "Создать", exact: true }).click();
  await expectToast("создана");
  await atEverySize(page, async (size) => {
    const faults = [
      ...(await outsideWindow(toast, "the toast", 16)),
      ...(await outsideWindow(page.getByRole("heading", { name: longName }), "the build's title")),
      ...(await outsideWindow(page.getByRole("button", { name: longName }), "the build's pill")),
    ];
    if (!(await cutWithEllipsis(page.getByRole("button", { name: longName })))) faults.push("the pill is not cut");
    if (!(await cutWithEllipsis(page.getByRole("heading", { name: longName })))) faults.push("the title is not cut");
    if ((await page.getByRole("button", { name: longName }).getAttribute("title")) !== longName) faults.push("the pill's tooltip");
    if (faults.length) fail(`at ${size}: ${faults.join("; ")}`);
    await shot(`builds-long-name-${size}`);
  });
  await rail("Запуск").click();
  await atEverySize(page, async (size) => {
    const pill = page.getByRole("button", { name: longName });
    const faults = await outsideWindow(pill, "the banner's pill");
    if (!(await cutWithEllipsis(pill))) faults.push("the banner's pill is not cut");
    // The pill row keeps to its 68 % of the banner, clear of the account chip.
    const [pillRight, chipLeft] = await Promise.all([
      pill.evaluate((el) => el.getBoundingClientRect().right),
      page.getByTestId("account-chip").evaluate((el) => el.getBoundingClientRect().left),
    ]);
    if (pillRight > chipLeft) faults.push(`the pill ends at ${pillRight}, past the account chip at ${chipLeft}`);
    if (faults.length) fail(`at ${size}: ${faults.join("; ")}`);
  });

  step("play: a failed launch gives the focus back to Play, its long toast stays clear of the rail");
  const longError = "Не удалось загрузить файлы игры: " + "сервер-загрузок-недоступен-".repeat(12);
  await page.route("**/invoke/launch_minecraft", (route) => route.fulfill({ status: 400, json: { error: longError } }));
  await page.getByTestId("play").focus();
  await page.keyboard.press("Enter");
  await expectToast("Не удалось загрузить файлы игры");
  await page.getByRole("button", { name: "ИГРАТЬ" }).waitFor();
  await waitUntil("the focus back on Play", () =>
    page.evaluate(() => document.activeElement?.getAttribute("data-testid") === "play"),
  );
  await atEverySize(page, async (size) => {
    const faults = await outsideWindow(toast, "the launch toast", 16);
    const [toastLeft, railRight] = await Promise.all([
      toast.evaluate((el) => el.getBoundingClientRect().left),
      page.locator("nav").evaluate((el) => el.getBoundingClientRect().right),
    ]);
    if (toastLeft < railRight) faults.push(`the toast starts at ${toastLeft}, over the rail ending at ${railRight}`);
    if (faults.length) fail(`at ${size}: ${faults.join("; ")}`);
    await shot(`play-long-toast-${size}`);
  });
  await page.unroute("**/invoke/launch_minecraft");

  step("play: the account dialog holds the keyboard");
  let launches = 0;
  const countLaunch = (request) => request.url().endsWith("/invoke/launch_minecraft") && launches++;
  page.on("request", countLaunch);
  await page.getByTestId("account-chip").focus();
  await page.keyboard.press("Enter");
  const account = page.getByRole("dialog");
  await account.waitFor();
  for (let i = 0; i < 10; i++) {
    await page.keyboard.press(i < 5 ? "Tab" : "Shift+Tab");
    if (!(await account.evaluate((box) => box.contains(document.activeElement)))) fail(`Tab ${i + 1} left the account dialog`);
  }
  // Focus sent behind the overlay comes back to the dialog's first control, its close button, so
  // the Enter that follows closes the dialog rather than pressing Play.
  await page.getByTestId("play").focus();
  if (!(await account.evaluate((box) => box.contains(document.activeElement)))) fail("Play took the focus from the dialog");
  await page.keyboard.press("Enter");
  await account.waitFor({ state: "detached" });
  if (!(await page.evaluate(() => document.activeElement?.getAttribute("data-testid") === "account-chip")))
    fail("the focus did not return to the account chip");
  page.off("request", countLaunch);
  if (launches !== 0) fail(`${launches} launches started while the dialog was open`);

  step("builds: the long-named build removed");
  await rail("Сборки").click();
  await page.getByRole("button", { name: "Delete build" }).click();
  await expectToast("Сборка удалена");
  await page.getByRole("heading", { name: "Vexorellium 1.21.11" }).waitFor();

  step("profile: sign in and out");
  await rail("Профиль").click();
  await page.getByText("Вход в Vexorellium").waitFor();
  await page.getByText("Список друзей пуст").waitFor();
  await page.getByPlaceholder("Логин").fill("  alice ");
  await page.getByPlaceholder("Пароль").fill("wrong");
  await page.getByRole("button", { name: "Войти" }).click();
  await page.locator('[role="status"][data-kind="err"]').waitFor({ timeout: 20_000 });
  // The fake account service has nobody asking for friendship: stand in for its friends answer.
  const friendsAnswer = "**/invoke/fetch_friends";
  await page.route(friendsAnswer, (route) =>
    route.fulfill({ json: { ok: true, friends: [], requests: ["bob"] } }),
  );
  await page.getByPlaceholder("Пароль").fill("secret");
  await page.getByPlaceholder("Пароль").press("Enter");
  await expectToast("Вход выполнен");
  await page.getByRole("button", { name: "Выйти" }).waitFor();
  const requestsHeading = page.getByText("Заявки в друзья", { exact: true });
  await requestsHeading.waitFor();
  // As the player reads it: innerText follows the text-transform of the style sheet.
  const shownHeading = await requestsHeading.evaluate((el) => el.innerText);
  if (shownHeading !== "Заявки в друзья") fail(`the friend requests heading reads "${shownHeading}"`);
  await page.unroute(friendsAnswer);
  await page.getByTestId("avatar-button").filter({ hasText: "AL" }).waitFor();
  await page.getByPlaceholder("Ник друга...").waitFor();
  await waitUntil("the account in the settings file", () => settingsFile().globalsLogin === "alice");
  await shot("profile");
  await page.getByRole("button", { name: "Выйти" }).click();
  await page.getByText("Вход в Vexorellium").waitFor();
  await waitUntil("the account removed from the settings file", () => settingsFile().globalsToken === null);
  if ((await page.getByPlaceholder("Логин").inputValue()) !== "  alice ") fail("the login field lost its text");

  step("settings: memory and language");
  await rail("Настройки").click();
  await page.getByText("Оперативная память (RAM)").waitFor();
  await saving(() => page.getByRole("slider").fill("6144"));
  await page.getByTestId("ram-chip").filter({ hasText: "6 ГБ" }).waitFor();
  await waitUntil("ramMb 6144 saved", () => settingsFile().ramMb === 6144);
  const slider = await sliderFaults(page);
  if (slider.length) fail(`memory slider: ${slider.join("; ")}`);
  await saving(() => page.getByRole("button", { name: "English" }).click());
  await page.getByText("Interface language").waitFor();
  await page.getByTestId("ram-chip").filter({ hasText: "6 GB" }).waitFor();
  await waitUntil("language en saved", () => settingsFile().language === "en");
  const englishClass = await page.getByRole("button", { name: "English" }).getAttribute("class");
  if (!/\bactive\b/.test(englishClass ?? "")) fail(`the English pill is not active: ${englishClass}`);
  await rail("Settings").waitFor();

  step("settings: Telegram test");
  await saving(() => page.getByRole("switch", { name: "Telegram Alert" }).click());
  await page.getByPlaceholder("Bot Token (@BotFather)").fill(" 123:bot ");
  await page.getByPlaceholder("User / Chat ID (@userinfobot)").fill("42");
  await page.getByRole("button", { name: "Test", exact: true }).click();
  await expectToast("Test message sent to Telegram");
  await waitUntil("the Telegram settings saved", () => {
    const s = settingsFile();
    return s.telegramEnabled === true && s.telegramChatId === "42";
  });
  const telegramFile = readText(join(E2E_GAME, "telegram.properties"));
  if (telegramFile !== "#Vexorellium TelegramHelper\ntoken=123:bot\nchat_id=42\n") fail(`telegram.properties: ${telegramFile}`);
  await shot("settings");

  step("settings, wardrobe and builds: the first panel at the same height");
  const firstPanelTop = {};
  for (const [label, ready] of [
    ["Settings", () => page.getByText("Interface language").waitFor()],
    ["My Wardrobe", () => page.locator('[data-key="cosmetic_14"]').waitFor()],
    ["Builds", () => page.getByTestId("mod-list").waitFor()],
  ]) {
    await rail(label).click();
    await ready();
    await atEverySize(page, async (size) => {
      // As the screen opens: the Telegram step above left the settings scrolled down.
      await page.evaluate(() => document.querySelectorAll("main .vx-scroll").forEach((list) => list.scrollTo(0, 0)));
      const [top] = await topsOf(page, ["main section"]);
      (firstPanelTop[size] ??= {})[label] = top;
    });
  }
  for (const [size, tops] of Object.entries(firstPanelTop))
    if (new Set(Object.values(tops)).size !== 1) fail(`at ${size} the first panels start at ${JSON.stringify(tops)}`);

  step("wardrobe: the render sits below its top row at every size");
  await rail("My Wardrobe").click();
  await toast.waitFor({ state: "detached", timeout: 10_000 });
  await atEverySize(page, async (size) => {
    const covered = await page.evaluate(() => {
      const row = document.querySelector('[data-testid="skin-top-row"]').getBoundingClientRect();
      const render = document.querySelector('[data-testid="skin-render"]').getBoundingClientRect();
      const faults = [];
      if (render.top < row.bottom) faults.push(`the render starts at ${render.top}, above the top row's end at ${row.bottom}`);
      // Every control of the screen is the topmost element at its own centre.
      for (const control of document.querySelectorAll("main button, main input")) {
        const r = control.getBoundingClientRect();
        if (r.width === 0 || r.bottom < 0 || r.top > window.innerHeight) continue;
        const list = control.closest(".vx-scroll");
        if (list) {
          const l = list.getBoundingClientRect();
          if (r.top < l.top || r.bottom > l.bottom) continue;  // scrolled out of its list
        }
        const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
        if (!control.contains(hit)) faults.push(`${control.textContent || control.getAttribute("placeholder") || control.outerHTML.slice(0, 60)} is covered by ${hit?.outerHTML.slice(0, 80)}`);
      }
      return faults;
    });
    if (covered.length) fail(`wardrobe at ${size}: ${covered.join("; ")}`);
    await shot(`wardrobe-top-row-${size}`);
  });

  step("wardrobe in English");
  await rail("My Wardrobe").click();
  await page.getByTestId("slot-bodywear").filter({ hasText: "Backpack" }).waitFor();
  await atEverySize(page, async (size) => {
    const faults = await slotFaults(page);
    if (faults.length) fail(`wardrobe slots in English at ${size}: ${faults.join("; ")}`);
  });

  step("play screen in English");
  await rail("Play").click();
  await page.getByRole("button", { name: "PLAY", exact: true }).waitFor();
  await page.getByText("RAM: 6 GB").waitFor();
  await shot("play-en");

  step("before the settings arrive a press saves nothing");
  const stored = readText(join(E2E_GAME, "launcher_settings.json"));
  const early = await context.newPage();
  early.on("pageerror", (e) => pageErrors.push(String(e)));
  let releaseSettings;
  const held = new Promise((resolve) => (releaseSettings = resolve));
  await early.route("**/invoke/get_settings", async (route) => {
    await held;
    await route.continue();
  });
  const saves = [];
  early.on("request", (r) => /\/invoke\/(update_settings|set_incognito_remote)$/.test(r.url()) && saves.push(r.url()));
  await early.goto(E2E_URL);
  await early.getByRole("button", { name: "ИГРАТЬ" }).waitFor();
  // The initial record is on screen: Russian, "Player", the fallback build.
  await early.getByTestId("account-chip").filter({ hasText: "Player" }).waitFor();
  await early.getByRole("button", { name: "Vexorellium 1.21.11" }).click({ force: true });
  await early.getByTestId("account-chip").click({ force: true });
  if ((await early.getByRole("dialog").count()) !== 0) fail("the account dialog opened before the settings arrived");
  await early.locator('nav button[aria-label="Настройки"]').click();
  await early.getByTestId("ram-chip").filter({ hasText: "4 ГБ" }).waitFor();
  for (const control of [
    early.getByRole("button", { name: "English" }),
    early.getByRole("switch", { name: "FPS Boost" }),
    early.getByRole("switch", { name: "Режим инкогнито" }),
    early.getByRole("switch", { name: "Telegram Alert" }),
  ])
    await control.click({ force: true });
  await early.getByRole("slider").click({ force: true, position: { x: 300, y: 8 } });
  await early.waitForTimeout(300);
  if (saves.length) fail(`saved before the settings arrived: ${saves.join(", ")}`);
  if (readText(join(E2E_GAME, "launcher_settings.json")) !== stored) fail("the settings file changed before the settings arrived");
  await early.getByTestId("ram-chip").filter({ hasText: "4 ГБ" }).waitFor();
  releaseSettings();
  // The stored record arrives and replaces the initial one; nothing was saved meanwhile.
  await early.getByText("Interface language").waitFor();
  await early.getByTestId("ram-chip").filter({ hasText: "6 GB" }).waitFor();
  if (saves.length) fail(`saved while the settings arrived: ${saves.join(", ")}`);
  await early.close();

  step("settings: a press where a toast stands reaches the control; the column keeps still as the bar appears");
  await rail("Settings").click();
  await page.getByText("Interface language").waitFor();
  const column = () =>
    page.evaluate(() => [...document.querySelectorAll("main section")].map((el) => {
      const r = el.getBoundingClientRect();
      return `${r.left},${r.right}`;
    }).join(" "));
  const telegram = page.getByRole("switch", { name: "Telegram Alert" });
  let overflowed = false;
  await atEverySize(page, async (size) => {
    if ((await telegram.getAttribute("data-on")) === "true") await saving(() => telegram.click());
    await page.getByPlaceholder("Bot Token (@BotFather)").waitFor({ state: "detached" });
    const before = await column();
    await saving(() => telegram.click());
    await page.getByPlaceholder("Bot Token (@BotFather)").waitFor();
    overflowed ||= await page.evaluate(() => [...document.querySelectorAll("main .vx-scroll")].some((l) => l.scrollHeight > l.clientHeight));
    const after = await column();
    if (after !== before) fail(`at ${size} turning Telegram on moved the column from ${before} to ${after}`);
  });
  if (!overflowed) fail("the settings never overflowed: the scroll bar was not tried");
  // A long error toast over the Test button, as the bot's answer may be.
  const botError = "Telegram: Bad Request: chat not found " + "(the bot cannot write to this chat) ".repeat(6);
  let tests = 0;
  await page.route("**/invoke/test_telegram_alert", (route) => {
    tests++;
    return route.fulfill({ status: 400, json: { error: botError } });
  });
  await page.evaluate(() => document.querySelectorAll("main .vx-scroll").forEach((list) => list.scrollTo(0, list.scrollHeight)));
  const testButton = page.getByRole("button", { name: "Test", exact: true });
  await testButton.click();
  await expectToast("chat not found");
  const [under, at] = await Promise.all([
    toast.evaluate((el) => el.getBoundingClientRect().toJSON()),
    testButton.evaluate((el) => {
      const r = el.getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
    }),
  ]);
  if (!(at.x >= under.left && at.x <= under.right && at.y >= under.top && at.y <= under.bottom))
    fail(`the toast ${JSON.stringify(under)} does not stand over the Test button at ${JSON.stringify(at)}`);
  await page.waitForFunction(() => !document.querySelector('main [data-testid="spinner"]'));
  await page.mouse.click(at.x, at.y);
  await waitUntil("the second test sent through the toast", () => tests === 2);
  await expectToast("chat not found");
  await page.keyboard.press("Escape");
  await toast.waitFor({ state: "detached" });
  await page.unroute("**/invoke/test_telegram_alert");

  step("builds: deleting with Enter leaves the focus on a neighbour");
  await rail("Builds").click();
  await page.getByRole("button", { name: "+ New Build" }).click();
  await page.getByPlaceholder("Build name...").fill("Focus check");
  await page.getByRole("button", { name: "Create", exact: true }).click();
  await expectToast("created");
  await page.getByRole("button", { name: "Delete build" }).focus();
  await page.keyboard.press("Enter");
  await expectToast("Build deleted");
  const focusRing = () =>
    page.evaluate(() => {
      const el = document.activeElement;
      return el && el !== document.body && el.matches(":focus-visible") && getComputedStyle(el).outlineStyle !== "none"
        ? el.textContent
        : null;
    });
  if ((await focusRing()) !== "+ New Build") fail(`after the deletion the focus ring is on ${await focusRing()}`);
  await page.keyboard.press("Tab");
  if ((await focusRing()) === null) fail("the Tab after the deletion shows no focus ring");

  step("a failed start-up read of the settings is tried again and brings the controls back");
  {
    const again = await context.newPage();
    again.on("pageerror", (e) => pageErrors.push(String(e)));
    let reads = 0;
    await again.route("**/invoke/get_settings", (route) =>
      ++reads === 1 ? route.fulfill({ status: 400, json: { error: "read settings: Permission denied" } }) : route.continue(),
    );
    await again.goto(E2E_URL);
    await again.getByTestId("account-chip").filter({ hasText: "Player" }).waitFor();
    if (!(await again.getByTestId("account-chip").isDisabled())) fail("the account chip is enabled before the settings arrived");
    await again.getByTestId("account-chip").filter({ hasText: "E2E_Tester" }).waitFor({ timeout: 20_000 });
    if (!(await again.getByTestId("account-chip").isEnabled())) fail("the account chip stayed disabled");
    await again.locator('nav button[aria-label="Settings"]').click();
    if (!(await again.getByRole("switch", { name: "FPS Boost" }).isEnabled())) fail("the settings stayed disabled");
    await again.close();
  }

  step("wardrobe: before its read and after a failed one a press saves nothing");
  {
    const early = await context.newPage();
    early.on("pageerror", (e) => pageErrors.push(String(e)));
    const wardrobeSaves = [];
    early.on("request", (r) => r.url().endsWith("/invoke/save_wardrobe") && wardrobeSaves.push(r.url()));
    // The account service is down for a signed-in player: the profile read fails and the
    // wardrobe's read is skipped, and its own reads fail too until the route goes.
    await early.route("**/invoke/fetch_profile", (route) => route.fulfill({ status: 400, json: { error: "account service down" } }));
    await early.route("**/invoke/fetch_wardrobe", (route) => route.fulfill({ status: 400, json: { error: "account service down" } }));
    await early.goto(E2E_URL);
    await early.locator('nav button[aria-label="My Wardrobe"]').click();
    await early.getByTestId("wardrobe-status").filter({ hasText: "Could not read the cosmetics" }).waitFor();
    for (const key of ["cosmetic_39", "quorin_corgi"]) await early.locator(`[data-key="${key}"]`).click({ force: true });
    await early.waitForTimeout(300);
    if (wardrobeSaves.length) fail(`the wardrobe saved before its read: ${wardrobeSaves.length}`);
    await early.unroute("**/invoke/fetch_wardrobe");
    // Past the longest pause between the wardrobe's tries (30 s), with room to spare.
    await early.getByTestId("wardrobe-status").waitFor({ state: "detached", timeout: 45_000 });
    await early.getByTestId("slot-wings").filter({ hasText: "Pink Nightmare Wings" }).waitFor();
    if (wardrobeSaves.length) fail("the wardrobe saved while it was read");
    await early.close();
  }

  step("many builds and mods: Play, the memory chip and the mod lists stay usable");
  const host = (name, args) =>
    page.evaluate(
      async ([name, args]) => (await fetch(`/invoke/${name}`, { method: "POST", body: JSON.stringify(args) })).json(),
      [name, args],
    );
  for (let i = 1; i < 50; i++) await host("create_build", { name: `Build ${i}`, edition: "1.21.11" });
  await host("create_build", { name: "W".repeat(200), edition: "1.21.4" });
  // Mods with names of their own, far down the default build's list.
  for (let i = 0; i < 300; i++) writeFileSync(join(E2E_GAME, "mods", `zz-filler-${String(i).padStart(3, "0")}.jar`), "");
  await page.reload();
  await page.getByRole("button", { name: "PLAY", exact: true }).waitFor();
  await page.getByRole("button", { name: "Build 49" }).waitFor();
  await atEverySize(page, async (size) => {
    const faults = [];
    for (const [what, locator] of [
      ["Play", page.getByTestId("play")],
      ["the memory chip", page.getByText("RAM: 6 GB")],
      ["the account chip", page.getByTestId("account-chip")],
    ]) {
      faults.push(...(await outsideWindow(locator, what)));
      const free = await locator.evaluate((el) => {
        const r = el.getBoundingClientRect();
        return el.contains(document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2));
      });
      if (!free) faults.push(`${what} is covered`);
    }
    const cards = await page.evaluate(() => [...document.querySelectorAll("main .vx-surface")].map((el) => el.getBoundingClientRect().height));
    if (cards.length !== 2 || cards.some((h) => h < 120)) faults.push(`the cards are ${cards.join(", ")} px high`);
    if (faults.length) fail(`play with 50 builds at ${size}: ${faults.join("; ")}`);
    await shot(`play-50-builds-${size}`);
  });
  await rail("Builds").click();
  await page.getByRole("button", { name: "Vexorellium 1.21.11" }).click();
  const modList = page.getByTestId("mod-list");
  await waitUntil("the 300 mods listed", async () => (await page.getByTestId("mod-row").count()) > 300);
  await page.setViewportSize(SIZES[1]);
  const listHeight = await modList.evaluate((el) => el.clientHeight);
  if (listHeight < 160) fail(`with 50 builds at 920x580 the mod list is ${listHeight} px high`);
  await shot("builds-50-builds-920x580");
  // Far down the list, a switch pressed with the mouse: the list comes back where it was, the
  // same row under the pointer.
  await modList.evaluate((el) => el.scrollTo(0, el.scrollHeight - el.clientHeight - 400));
  const target = await modList.evaluate((list) => {
    const l = list.getBoundingClientRect();
    const row = document.elementFromPoint(l.left + l.width / 2, l.top + l.height / 2).closest('[data-testid="mod-row"]');
    const s = row.querySelector('[aria-label="Toggle mod"]').getBoundingClientRect();
    return { x: s.left + s.width / 2, y: s.top + s.height / 2, name: row.textContent, scroll: list.scrollTop };
  });
  const listed = page.waitForResponse((r) => r.url().endsWith("/invoke/get_build_mods"));
  await page.mouse.click(target.x, target.y);
  await listed;
  // React may render the answer later on a loaded machine: wait for the row to show it; if it
  // never does, the check below says what the row shows.
  await page
    .waitForFunction(({ x, y }) => {
      const row = document.elementFromPoint(x, y)?.closest('[data-testid="mod-row"]');
      return row?.querySelector('[aria-label="Toggle mod"]')?.getAttribute("data-on") === "false";
    }, target, { timeout: 30_000 })
    .catch(() => undefined);
  const afterSwitch = await modList.evaluate((list, { x, y }) => {
    const row = document.elementFromPoint(x, y).closest('[data-testid="mod-row"]');
    return { name: row?.textContent, on: row?.querySelector('[aria-label="Toggle mod"]').getAttribute("data-on"), scroll: list.scrollTop };
  }, target);
  if (afterSwitch.name !== target.name || afterSwitch.scroll !== target.scroll || afterSwitch.on !== "false")
    fail(`after the switch: ${JSON.stringify(afterSwitch)}, before: ${JSON.stringify(target)}`);
  await page.setViewportSize(SIZES[0]);

  step("a launch refreshes the Microsoft account; the page's next save keeps the new tokens");
  {
    const stored = await host("get_settings", {});
    await host("update_settings", {
      settings: { ...stored, accountType: "microsoft", msUsername: "OldName", msUuid: "069a79f4-44e9-4726-a5be-fca90e38aaf5", msAccessToken: "old-access", msRefreshToken: "ms-refresh-1", activeBuildId: "default-1214" },
    });
    await page.reload();
    await rail("Play").click();
    await page.getByTestId("account-chip").filter({ hasText: "OldName" }).waitFor();
    const launched = page.waitForResponse((r) => r.url().endsWith("/invoke/launch_minecraft"));
    await page.getByRole("button", { name: "PLAY", exact: true }).click();
    await launched;
    // The page reads the refreshed account before its next save.
    await page.getByTestId("account-chip").filter({ hasText: "Steve" }).waitFor();
    await page.getByRole("button", { name: "PLAY", exact: true }).waitFor({ timeout: 60_000 });
    await saving(() => page.getByRole("button", { name: "Vexorellium 1.21.11" }).click());
    const after = await host("get_settings", {});
    const tokens = [after.msUsername, after.msAccessToken, after.msRefreshToken, after.activeBuildId];
    if (tokens.join() !== "Steve,mc-access-1,ms-refresh-2,default-12111") fail(`after the save the settings hold ${tokens.join(", ")}`);
  }

  if (pageErrors.length) fail(`page errors: ${pageErrors.join("; ")}`);
  console.log(`e2e: ok (outside requests refused: ${[...refused].sort().join(", ") || "none"})`);
} catch (error) {
  await shot("failure").catch(() => undefined);
  console.error(`e2e: FAILED: ${error.message}`);
  process.exitCode = 1;
} finally {
  await context.close();
}
