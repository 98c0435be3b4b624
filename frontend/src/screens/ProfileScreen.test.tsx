import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { answer, callsOf, reject, resetBridge } from "../testing/fakeBridge";
import ProfileScreen, { avatarUrl, type ProfileScreenProps } from "./ProfileScreen";
import { resizeAvatar, scaledSize } from "./resizeAvatar";
import { INITIAL_SETTINGS } from "../types";
import { ACCOUNT_SERVICE_BASE } from "../endpoints";

vi.mock("../bridge", async () => (await import("../testing/fakeBridge")).bridge);

const SIGNED_IN = { ...INITIAL_SETTINGS, globalsLogin: "neo", globalsToken: "tok" };

function props(over: Partial<ProfileScreenProps> = {}): ProfileScreenProps {
  return {
    lang: "ru",
    settings: INITIAL_SETTINGS,
    profile: null,
    friends: [],
    friendRequests: [],
    onAuthChanged: vi.fn(async () => undefined),
    onFriendsChanged: vi.fn(async () => undefined),
    onToast: vi.fn(),
    ...over,
  };
}

beforeEach(() => {
  vi.clearAllMocks();
  resetBridge();
});

describe("avatar scaling", () => {
  it.each([
    [1000, 500, 256, 128],
    [100, 40, 100, 40],
    [3000, 1, 256, 1],
    [256, 256, 256, 256],
    [500, 1000, 128, 256],
    [513, 2, 256, 1],
  ])("%i x %i becomes %i x %i", (w, h, nw, nh) => {
    expect(scaledSize(w, h, 256)).toEqual({ width: nw, height: nh });
  });

  it("draws onto a surface of the scaled size and answers a JPEG of quality 0.88", async () => {
    const drawImage = vi.fn();
    const toDataURL = vi.fn(() => "data:image/jpeg;base64,AAA");
    vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockReturnValue({ drawImage } as never);
    vi.spyOn(HTMLCanvasElement.prototype, "toDataURL").mockImplementation(toDataURL as never);
    const OrigImage = globalThis.Image;
    class FakeImage {
      onload: (() => void) | null = null;
      onerror: (() => void) | null = null;
      naturalWidth = 1000;
      naturalHeight = 500;
      width = 1000;
      height = 500;
      set src(_v: string) {
        setTimeout(() => this.onload?.());
      }
    }
    globalThis.Image = FakeImage as never;
    try {
      const url = await resizeAvatar(new Blob(["x"], { type: "image/png" }), 256);
      expect(url).toBe("data:image/jpeg;base64,AAA");
      expect(drawImage).toHaveBeenCalledWith(expect.anything(), 0, 0, 256, 128);
      expect(toDataURL).toHaveBeenCalledWith("image/jpeg", 0.88);
    } finally {
      globalThis.Image = OrigImage;
      vi.restoreAllMocks();
    }
  });

  it("a file that is not an image fails with Invalid image", async () => {
    const OrigImage = globalThis.Image;
    class BrokenImage {
      onload: (() => void) | null = null;
      onerror: (() => void) | null = null;
      set src(_v: string) {
        setTimeout(() => this.onerror?.());
      }
    }
    globalThis.Image = BrokenImage as never;
    try {
      await expect(resizeAvatar(new Blob(["not a picture"]), 256)).rejects.toThrow("Invalid image");
    } finally {
      globalThis.Image = OrigImage;
    }
  });

  it("an upload of a non-image shows Error: Invalid image and sends nothing", async () => {
    const OrigImage = globalThis.Image;
    class BrokenImage {
      onerror: (() => void) | null = null;
      set src(_v: string) {
        setTimeout(() => this.onerror?.());
      }
    }
    globalThis.Image = BrokenImage as never;
    const p = props({ settings: SIGNED_IN });
    try {
      render(<ProfileScreen {...p} />);
      const input = screen.getByTestId("avatar-file") as HTMLInputElement;
      await userEvent.upload(input, new File(["zzz"], "notes.png", { type: "image/png" }));
      await waitFor(() => expect(p.onToast).toHaveBeenCalledWith("Error: Invalid image", "err"));
      expect(callsOf("upload_avatar")).toHaveLength(0);
      expect(input.value).toBe("");
    } finally {
      globalThis.Image = OrigImage;
    }
  });
});

describe("sign-in", () => {
  it("sends the trimmed login and the password as typed, then refreshes", async () => {
    const p = props({ settings: { ...INITIAL_SETTINGS, globalsLogin: "old" } });
    answer("login_vexorellium", { ok: true, login: "neo", token: "t" });
    render(<ProfileScreen {...p} />);
    const login = screen.getByPlaceholderText("Логин");
    expect(login).toHaveValue("old");
    await userEvent.clear(login);
    await userEvent.type(login, "  neo  ");
    await userEvent.type(screen.getByPlaceholderText("Пароль"), " pa ss {Enter}");
    await waitFor(() => expect(p.onToast).toHaveBeenCalledWith("Вход выполнен"));
    expect(callsOf("login_vexorellium")).toEqual([{ login: "neo", password: " pa ss " }]);
    expect(p.onAuthChanged).toHaveBeenCalledTimes(1);
    expect(screen.getByPlaceholderText("Пароль")).toHaveValue("");
    expect(login).toHaveValue("  neo  ");
  });

  it.each([
    ["   ", "pw"],
    ["neo", ""],
  ])("login %j with password %j sends nothing", async (l, pw) => {
    const p = props();
    render(<ProfileScreen {...p} />);
    if (l) await userEvent.type(screen.getByPlaceholderText("Логин"), l);
    if (pw) await userEvent.type(screen.getByPlaceholderText("Пароль"), pw);
    await userEvent.click(screen.getByRole("button", { name: "Войти" }));
    expect(callsOf("login_vexorellium")).toHaveLength(0);
    expect(p.onToast).not.toHaveBeenCalled();
  });

  it.each([
    [{ ok: false }, "ru", "Неверный логин или пароль"],
    [{ ok: false, error: "Аккаунт заблокирован" }, "ru", "Аккаунт заблокирован"],
    [{ ok: 0 }, "en", "Invalid credentials"],
    [{}, "en", "Invalid credentials"],
  ] as const)("answer %j shows %s", async (ans, lang, text) => {
    const p = props({ lang });
    answer("login_vexorellium", ans);
    render(<ProfileScreen {...p} />);
    await userEvent.type(screen.getByPlaceholderText(lang === "en" ? "Login" : "Логин"), "neo");
    await userEvent.type(screen.getByPlaceholderText(lang === "en" ? "Password" : "Пароль"), "pw{Enter}");
    await waitFor(() => expect(p.onToast).toHaveBeenCalledWith(text, "err"));
    expect(p.onAuthChanged).not.toHaveBeenCalled();
    expect(screen.getByPlaceholderText(lang === "en" ? "Password" : "Пароль")).toHaveValue("pw");
  });

  it("an ok of the text true counts as success", async () => {
    const p = props();
    answer("login_vexorellium", { ok: "true" });
    render(<ProfileScreen {...p} />);
    await userEvent.type(screen.getByPlaceholderText("Логин"), "neo");
    await userEvent.type(screen.getByPlaceholderText("Пароль"), "pw{Enter}");
    await waitFor(() => expect(p.onToast).toHaveBeenCalledWith("Вход выполнен"));
  });

  it("a stored login without a token shows the form with the login and no add-friend form", () => {
    render(<ProfileScreen {...props({ settings: { ...INITIAL_SETTINGS, globalsLogin: "neo" } })} />);
    expect(screen.getByPlaceholderText("Логин")).toHaveValue("neo");
    expect(screen.queryByPlaceholderText("Ник друга...")).toBeNull();
  });
});

describe("signed in", () => {
  it("shows the avatar from the account service, then the initials when it fails", () => {
    render(<ProfileScreen {...props({ settings: { ...SIGNED_IN, globalsLogin: "ёжик" }, profile: { login: "" } })} />);
    const button = screen.getByTestId("avatar-button");
    const img = button.querySelector("img")!;
    expect(img.getAttribute("src")).toMatch(new RegExp(`^${ACCOUNT_SERVICE_BASE}/api/avatar/%D1%91%D0%B6%D0%B8%D0%BA\\?v=\\d+$`));
    fireEvent.error(img);
    expect(button.querySelector("img")).toBeNull();
    expect(button).toHaveTextContent("ЁЖ");
    expect(avatarUrl("a b", 5)).toBe(`${ACCOUNT_SERVICE_BASE}/api/avatar/a%20b?v=5`);
  });

  it("signs out and refreshes without a toast", async () => {
    const p = props({ settings: SIGNED_IN });
    answer("logout_vexorellium", SIGNED_IN);
    render(<ProfileScreen {...p} />);
    await userEvent.click(screen.getByRole("button", { name: "Выйти" }));
    await waitFor(() => expect(p.onAuthChanged).toHaveBeenCalled());
    expect(p.onToast).not.toHaveBeenCalled();
  });

  it("sends a trimmed friend request and empties the field", async () => {
    const p = props({ settings: SIGNED_IN });
    answer("friend_action", { ok: true });
    render(<ProfileScreen {...p} />);
    const add = screen.getByRole("button", { name: "Добавить" });
    const field = screen.getByPlaceholderText("Ник друга...");
    await userEvent.type(field, "   ");
    expect(add).toBeDisabled();
    await userEvent.type(field, " trinity {Enter}");
    await waitFor(() => expect(p.onToast).toHaveBeenCalledWith("Заявка отправлена"));
    expect(callsOf("friend_action")).toEqual([{ action: "request", name: "trinity" }]);
    expect(field).toHaveValue("");
    expect(p.onFriendsChanged).toHaveBeenCalledTimes(1);
  });

  it.each([
    [{ ok: false }, "Error", 0],
    [{ ok: false, error: "Игрок не найден" }, "Игрок не найден", 0],
    [{ status: "queued" }, null, 1],
  ])("a friend answer %j", async (ans, toast, refreshes) => {
    const p = props({ settings: SIGNED_IN, friends: [{ login: "morpheus", nick: "", online: false }] });
    answer("friend_action", ans);
    render(<ProfileScreen {...p} />);
    await userEvent.click(screen.getByTestId("remove-friend"));
    await waitFor(() => expect(callsOf("friend_action")).toEqual([{ action: "remove", name: "morpheus" }]));
    await act(async () => undefined);
    if (toast) expect(p.onToast).toHaveBeenCalledWith(toast, "err");
    else expect(p.onToast).not.toHaveBeenCalled();
    expect(p.onFriendsChanged).toHaveBeenCalledTimes(refreshes);
  });

  it("lists requests and friends with their state", async () => {
    const p = props({
      lang: "en",
      settings: SIGNED_IN,
      friendRequests: ["smith"],
      friends: [
        { login: "a", nick: "Alice", online: true, server: "" },
        { login: "b", nick: "", online: true, server: "hub.example" },
        { login: "c", nick: "Carl", online: false, server: "x" },
      ],
    });
    answer("friend_action", { ok: true });
    render(<ProfileScreen {...p} />);
    const cards = screen.getAllByTestId("friend-card");
    expect(cards.map((c) => c.textContent)).toEqual(["AliceOnline", "bhub.example", "CarlOffline"]);
    const request = screen.getByTestId("friend-request");
    await userEvent.click(within(request).getByRole("button", { name: "Accept" }));
    await userEvent.click(within(request).getByTestId("reject-request"));
    expect(callsOf("friend_action")).toEqual([
      { action: "accept", name: "smith" },
      { action: "reject", name: "smith" },
    ]);
    expect(p.onToast).not.toHaveBeenCalled();
  });

  it("an upload answered not ok shows the fallback text", async () => {
    const p = props({ settings: SIGNED_IN, lang: "ru" });
    const OrigImage = globalThis.Image;
    class OkImage {
      onload: (() => void) | null = null;
      naturalWidth = 10;
      naturalHeight = 10;
      set src(_v: string) {
        setTimeout(() => this.onload?.());
      }
    }
    globalThis.Image = OkImage as never;
    vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockReturnValue({ drawImage: vi.fn() } as never);
    vi.spyOn(HTMLCanvasElement.prototype, "toDataURL").mockReturnValue("data:image/jpeg;base64,BBB");
    answer("upload_avatar", { ok: false });
    try {
      render(<ProfileScreen {...p} />);
      await userEvent.upload(screen.getByTestId("avatar-file") as HTMLInputElement, new File(["x"], "a.png", { type: "image/png" }));
      await waitFor(() => expect(p.onToast).toHaveBeenCalledWith("Avatar upload failed", "err"));
      expect(callsOf("upload_avatar")).toEqual([{ data: "data:image/jpeg;base64,BBB" }]);
    } finally {
      globalThis.Image = OrigImage;
      vi.restoreAllMocks();
    }
  });

  it("reports a failed sign-out", async () => {
    const p = props({ settings: SIGNED_IN });
    reject("logout_vexorellium", "write settings: denied");
    render(<ProfileScreen {...p} />);
    await userEvent.click(screen.getByRole("button", { name: "Выйти" }));
    await waitFor(() => expect(p.onToast).toHaveBeenCalledWith("write settings: denied", "err"));
  });
});
