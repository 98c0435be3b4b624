import { useRef, useState } from "react";
import type { ChangeEvent, FormEvent } from "react";
import { Camera, Check, KeyRound, LoaderCircle, LogOut, Trash2, UserPlus, X } from "lucide-react";
import { invoke } from "../bridge";
import { pick, translations } from "../i18n";
import type { AccountProfile, FriendEntry, Lang, LauncherSettings, ToastFn } from "../types";
import { ACCOUNT_SERVICE_BASE } from "../endpoints";
import { errorText, FIELD, nonEmptyText, trimWs } from "../text";
import { resizeAvatar } from "./resizeAvatar";

export interface ProfileScreenProps {
  lang: Lang;
  settings: LauncherSettings;
  profile: AccountProfile | null;
  friends: FriendEntry[];
  friendRequests: string[];
  onAuthChanged: () => Promise<void>;
  onFriendsChanged: () => Promise<void>;
  onToast: ToastFn;
}

// Present and none of false, null, 0 and the empty text.
function trueLike(value: unknown): boolean {
  return value !== undefined && value !== false && value !== null && value !== 0 && value !== "";
}

function asObject(value: unknown): Record<string, unknown> {
  return value !== null && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
}

export function avatarUrl(login: string, version: number): string {
  return `${ACCOUNT_SERVICE_BASE}/api/avatar/${encodeURIComponent(login)}?v=${version}`;
}

export default function ProfileScreen(props: ProfileScreenProps) {
  const { lang, settings, profile, friends, friendRequests, onAuthChanged, onFriendsChanged, onToast } = props;
  const t = translations[lang];
  const [loginField, setLoginField] = useState(settings.globalsLogin ?? "");
  const [password, setPassword] = useState("");
  const [signingIn, setSigningIn] = useState(false);
  const [friendField, setFriendField] = useState("");
  const [friendBusy, setFriendBusy] = useState(false);
  const [avatarVersion, setAvatarVersion] = useState(() => Date.now());
  const [avatarFailed, setAvatarFailed] = useState(false);
  const [uploading, setUploading] = useState(false);
  const fileInput = useRef<HTMLInputElement>(null);

  const shownLogin = nonEmptyText(profile?.login) ? profile.login : nonEmptyText(settings.globalsLogin) ? settings.globalsLogin : "";
  const signedIn = nonEmptyText(settings.globalsToken) && (nonEmptyText(profile?.login) || nonEmptyText(settings.globalsLogin));

  const signIn = async (event: FormEvent) => {
    event.preventDefault();
    const login = trimWs(loginField);
    if (login === "" || password === "") return;
    setSigningIn(true);
    try {
      const answer = asObject(await invoke("login_vexorellium", { login, password }));
      if (trueLike(answer.ok)) {
        setPassword("");
        setAvatarFailed(false);
        setAvatarVersion(Date.now());
        await onAuthChanged();
        onToast(pick(lang, "Вход выполнен", "Signed in"));
      } else {
        onToast(nonEmptyText(answer.error) ? answer.error : pick(lang, "Неверный логин или пароль", "Invalid credentials"), "err");
      }
    } catch (e) {
      onToast(errorText(e), "err");
    } finally {
      setSigningIn(false);
    }
  };

  const signOut = async () => {
    try {
      await invoke("logout_vexorellium");
      await onAuthChanged();
    } catch (e) {
      onToast(errorText(e), "err");
    }
  };

  const upload = async (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    if (!file) return;
    setUploading(true);
    try {
      let data: string;
      try {
        data = await resizeAvatar(file, 256);
      } catch (e) {
        onToast(`Error: ${errorText(e)}`, "err");
        return;
      }
      const answer = asObject(await invoke("upload_avatar", { data }));
      if (trueLike(answer.ok)) {
        setAvatarFailed(false);
        setAvatarVersion(Date.now());
        onToast(pick(lang, "Аватар обновлён", "Avatar updated"));
      } else {
        onToast(nonEmptyText(answer.error) ? answer.error : "Avatar upload failed", "err");
      }
    } catch (e) {
      onToast(errorText(e), "err");
    } finally {
      setUploading(false);
      if (fileInput.current) fileInput.current.value = "";
    }
  };

  const friendAction = async (action: string, rawName: string) => {
    const name = trimWs(rawName);
    if (name === "") return;
    setFriendBusy(true);
    try {
      const answer = await invoke("friend_action", { action, name });
      const obj = asObject(answer);
      if (answer !== null && typeof answer === "object" && obj.ok === false) {
        onToast(nonEmptyText(obj.error) ? obj.error : "Error", "err");
        return;
      }
      if (action === "request") {
        setFriendField("");
        onToast(pick(lang, "Заявка отправлена", "Friend request sent"));
      }
      await onFriendsChanged();
    } catch (e) {
      onToast(errorText(e), "err");
    } finally {
      setFriendBusy(false);
    }
  };

  const initials = shownLogin.slice(0, 2).toUpperCase();

  return (
    <div className="flex h-full min-h-0 flex-col gap-4">
      <section className="vx-surface shrink-0 rounded-2xl p-5">
        {signedIn ? (
          <div className="flex items-center justify-between gap-4">
            <div className="flex min-w-0 items-center gap-4">
              <button
                type="button"
                data-testid="avatar-button"
                disabled={uploading}
                onClick={() => fileInput.current?.click()}
                className="group relative flex h-16 w-16 shrink-0 items-center justify-center overflow-hidden rounded-2xl border border-[#7cf5a8]/30 bg-[#7cf5a8]/15 text-lg font-bold text-[#7cf5a8]"
              >
                {!avatarFailed && shownLogin !== "" ? (
                  <img
                    src={avatarUrl(shownLogin, avatarVersion)}
                    alt=""
                    onError={() => setAvatarFailed(true)}
                    className="absolute inset-0 h-full w-full object-cover"
                  />
                ) : (
                  initials
                )}
                <span
                  className={`absolute inset-0 flex items-center justify-center bg-black/60 text-white transition-opacity ${
                    uploading ? "opacity-100" : "opacity-0 group-hover:opacity-100"
                  }`}
                >
                  {uploading ? <LoaderCircle size={18} className="animate-spin" /> : <Camera size={18} />}
                </span>
              </button>
              <input ref={fileInput} type="file" accept="image/*" className="hidden" data-testid="avatar-file" onChange={(e) => void upload(e)} />
              <div className="truncate text-lg font-bold text-white">{shownLogin}</div>
            </div>
            <button
              type="button"
              onClick={() => void signOut()}
              className="flex shrink-0 items-center gap-1.5 rounded-xl border border-white/10 bg-white/[0.05] px-3 py-2 text-xs font-medium text-[#dce8e4] transition-colors hover:border-[#ef4444]/40 hover:bg-[#ef4444]/15 hover:text-[#fecaca]"
            >
              <LogOut size={14} />
              {t.signOut}
            </button>
          </div>
        ) : (
          <form onSubmit={(e) => void signIn(e)} className="flex max-w-md flex-col gap-3">
            <div className="flex items-center gap-2 text-sm font-semibold text-white">
              <KeyRound size={15} className="text-[#7cf5a8]" />
              {t.profileSignInTitle}
            </div>
            <div className="grid grid-cols-2 gap-2">
              <input
                type="text"
                value={loginField}
                onChange={(e) => setLoginField(e.target.value)}
                placeholder={t.loginPlaceholder}
                className={`${FIELD} px-3.5 py-2`}
              />
              <input
                type="password"
                value={password}
                onChange={(e) => setPassword(e.target.value)}
                placeholder={t.passPlaceholder}
                className={`${FIELD} px-3.5 py-2`}
              />
            </div>
            <button type="submit" disabled={signingIn} className="vx-accent-btn flex w-fit items-center gap-2 rounded-xl px-5 py-2 text-xs font-bold">
              {signingIn && <LoaderCircle size={14} className="animate-spin" />}
              {t.signIn}
            </button>
          </form>
        )}
      </section>

      <section className="vx-surface flex min-h-0 flex-1 flex-col gap-3 rounded-2xl p-5">
        <div className="flex items-center justify-between gap-3">
          <h3 className="text-sm font-semibold text-white">{t.friendsTitle}</h3>
          {signedIn && (
            <form
              className="flex items-center gap-2"
              onSubmit={(e) => {
                e.preventDefault();
                void friendAction("request", friendField);
              }}
            >
              <input
                type="text"
                value={friendField}
                onChange={(e) => setFriendField(e.target.value)}
                placeholder={t.friendNickPlaceholder}
                className={`${FIELD} w-44 px-3 py-1.5`}
              />
              <button
                type="submit"
                disabled={friendBusy || trimWs(friendField) === ""}
                className="vx-accent-btn flex items-center gap-1.5 rounded-xl px-3 py-1.5 text-xs font-bold"
              >
                <UserPlus size={14} />
                {t.addFriend}
              </button>
            </form>
          )}
        </div>
        <div className="vx-scroll flex min-h-0 flex-1 flex-col gap-3 pr-1">
          {friendRequests.length > 0 && (
            <div className="flex flex-col gap-1.5">
              <div className="text-[11px] font-semibold text-[#9eb2ac]">{t.incomingRequests}</div>
              {friendRequests.map((login, i) => (
                <div
                  key={`${login}-${i}`}
                  data-testid="friend-request"
                  className="flex items-center gap-2 rounded-xl border border-[#7cf5a8]/25 bg-[#7cf5a8]/[0.07] px-3 py-2"
                >
                  <span className="min-w-0 flex-1 truncate text-xs font-medium text-white">{login}</span>
                  <button
                    type="button"
                    onClick={() => void friendAction("accept", login)}
                    className="flex items-center gap-1 rounded-lg bg-[#7cf5a8] px-2.5 py-1 text-[11px] font-bold text-[#07100c] transition-colors hover:bg-[#9af9bc]"
                  >
                    <Check size={12} />
                    {t.accept}
                  </button>
                  <button
                    type="button"
                    data-testid="reject-request"
                    onClick={() => void friendAction("reject", login)}
                    className="rounded-lg p-1.5 text-[#849993] transition-colors hover:bg-[#ef4444]/15 hover:text-[#fecaca]"
                  >
                    <X size={13} />
                  </button>
                </div>
              ))}
            </div>
          )}
          {friends.length === 0 ? (
            <div className="flex flex-1 items-center justify-center text-xs text-[#738782]">{t.noFriendsYet}</div>
          ) : (
            <div className="grid grid-cols-2 gap-2">
              {friends.map((f, i) => (
                <div key={`${f.login}-${i}`} data-testid="friend-card" className="flex items-center gap-2.5 rounded-xl border border-white/[0.06] bg-white/[0.03] px-3 py-2">
                  <span
                    className={`h-2 w-2 shrink-0 rounded-full ${f.online === true ? "bg-[#7cf5a8] shadow-[0_0_8px_#7cf5a8]" : "bg-[#4b5e59]"}`}
                  />
                  <div className="min-w-0 flex-1">
                    <div className="truncate text-xs font-medium text-white">{nonEmptyText(f.nick) ? f.nick : f.login}</div>
                    <div className="truncate text-[10px] text-[#7f948e]">
                      {f.online === true ? (nonEmptyText(f.server) ? f.server : pick(lang, "Онлайн", "Online")) : pick(lang, "Оффлайн", "Offline")}
                    </div>
                  </div>
                  <button
                    type="button"
                    data-testid="remove-friend"
                    onClick={() => void friendAction("remove", f.login)}
                    className="rounded-lg p-1.5 text-[#849993] transition-colors hover:bg-[#ef4444]/15 hover:text-[#fecaca]"
                  >
                    <Trash2 size={13} />
                  </button>
                </div>
              ))}
            </div>
          )}
        </div>
      </section>
    </div>
  );
}
