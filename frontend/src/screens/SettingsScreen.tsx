import { useEffect, useState, type CSSProperties } from "react";
import { Eye, EyeOff, FolderOpen, LoaderCircle, Send, Zap } from "lucide-react";
import { invoke } from "../bridge";
import { gbUnit, pick, translations } from "../i18n";
import type { Lang, LauncherSettings, ToastFn } from "../types";
import { errorText, FIELD, formatGb, trimWs } from "../text";
import ToggleRow from "../components/ToggleRow";

export interface SettingsScreenProps {
  lang: Lang;
  settings: LauncherSettings;
  // Whether the stored settings have arrived; until then the controls show the initial values
  // and cannot be pressed, since a save from them would overwrite the stored ones.
  ready: boolean;
  onPatchSettings: (patch: Partial<LauncherSettings>) => Promise<void>;
  onToggleIncognito: (enabled: boolean) => void;
  onToast: ToastFn;
}

const RAM_MIN = 2048;
const RAM_MAX = 16384;

// How far the slider's track is filled, 0 to 1; a stored value outside the range sits at an end.
function sliderFill(value: number, min: number, max: number): number {
  return Math.min(1, Math.max(0, (value - min) / (max - min)));
}

export default function SettingsScreen({ lang, settings, ready, onPatchSettings, onToggleIncognito, onToast }: SettingsScreenProps) {
  const t = translations[lang];
  const unit = gbUnit(lang);
  const [token, setToken] = useState(settings.telegramToken ?? "");
  const [chatId, setChatId] = useState(settings.telegramChatId ?? "");
  const [testing, setTesting] = useState(false);

  // The fields follow the stored values whenever those change.
  useEffect(() => {
    setToken(settings.telegramToken ?? "");
    setChatId(settings.telegramChatId ?? "");
  }, [settings.telegramToken, settings.telegramChatId]);

  const saveTelegramFields = () => {
    const tok = trimWs(token);
    const chat = trimWs(chatId);
    void onPatchSettings({ telegramToken: tok === "" ? null : tok, telegramChatId: chat === "" ? null : chat });
  };

  const sendTest = async () => {
    const tok = trimWs(token);
    const chat = trimWs(chatId);
    if (tok === "" || chat === "") {
      onToast(pick(lang, "Укажите Bot Token и User/Chat ID", "Enter Bot Token and User/Chat ID"), "err");
      return;
    }
    setTesting(true);
    try {
      await onPatchSettings({ telegramEnabled: true, telegramToken: tok, telegramChatId: chat });
      try {
        await invoke("test_telegram_alert", { token: tok, chatId: chat });
        onToast(t.tgTestSent);
      } catch (e) {
        onToast(errorText(e), "err");
      }
    } finally {
      setTesting(false);
    }
  };

  const openFolder = () => {
    invoke("open_folder", { buildId: null, modsOnly: false }).catch(() => undefined);
  };

  const languages: { id: string; label: string }[] = [
    { id: "ru", label: "Русский" },
    { id: "en", label: "English" },
  ];

  return (
    <div className="flex h-full min-h-0 flex-col gap-4">
      <div className="flex h-[30px] shrink-0 items-center">
        <h2 className="text-lg font-bold text-white">{t.settingsTitle}</h2>
      </div>
      <div className="vx-scroll flex min-h-0 flex-1 flex-col gap-4 pr-1">
        <section className="vx-surface divide-y divide-white/[0.06] rounded-2xl px-5 py-2">
          <div className="py-3">
            <div className="flex items-center justify-between gap-4">
              <div>
                <div className="text-xs font-semibold text-white">{t.ramLabel}</div>
                <div className="text-[11px] text-[#9eb2ac]">{t.ramRec}</div>
              </div>
              <span
                data-testid="ram-chip"
                className="rounded-lg border border-[#7cf5a8]/30 bg-[#7cf5a8]/[0.12] px-2.5 py-1 font-mono text-xs font-semibold text-[#7cf5a8]"
              >
                {`${formatGb(settings.ramMb)} ${unit}`}
              </span>
            </div>
            <input
              type="range"
              aria-label={t.ramLabel}
              min={RAM_MIN}
              max={RAM_MAX}
              step={512}
              disabled={!ready}
              value={settings.ramMb}
              onChange={(e) => ready && void onPatchSettings({ ramMb: Number(e.target.value) })}
              className="vx-slider mt-3 w-full"
              style={{ "--vx-fill": sliderFill(settings.ramMb, RAM_MIN, RAM_MAX) } as CSSProperties}
            />
            <div className="mt-1 flex justify-between text-[10px] text-[#738782]">
              <span>{`2 ${unit}`}</span>
              <span>{`8 ${unit}`}</span>
              <span>{`16 ${unit}`}</span>
            </div>
          </div>
          <div className="flex items-center justify-between gap-4 py-3">
            <div className="text-xs font-semibold text-white">{t.langLabel}</div>
            <div className="flex gap-1.5">
              {languages.map((l) => (
                <button
                  key={l.id}
                  type="button"
                  disabled={!ready}
                  onClick={() => void onPatchSettings({ language: l.id })}
                  className={`vx-pill rounded-xl px-3 py-1.5 text-xs font-medium${settings.language === l.id ? " active" : ""}`}
                >
                  {l.label}
                </button>
              ))}
            </div>
          </div>
          <div className="flex items-center justify-between gap-4 py-3">
            <div className="min-w-0">
              <div className="text-xs font-semibold text-white">{t.folderLabel}</div>
              {/* Only the back end knows this system's data folder, and it reports it as the stored
                  gameDir: until then (or for an empty one) the line stays empty at its height. */}
              <div data-testid="game-dir" className="h-4 max-w-[460px] truncate font-mono text-[11px] leading-4 text-[#9eb2ac]">
                {settings.gameDir}
              </div>
            </div>
            <button
              type="button"
              onClick={openFolder}
              className="flex shrink-0 items-center gap-1.5 rounded-xl border border-white/10 bg-white/[0.05] px-3 py-1.5 text-xs font-medium text-[#dce8e4] transition-colors hover:bg-white/10"
            >
              <FolderOpen size={14} />
              {t.openFolder}
            </button>
          </div>
        </section>

        <section className="vx-surface divide-y divide-white/[0.06] rounded-2xl px-5 py-2">
          <ToggleRow
            icon={<Zap size={15} />}
            title={t.fpsBoostTitle}
            desc={t.fpsBoostDesc}
            checked={settings.fpsBoost} disabled={!ready}
            onChange={(v) => void onPatchSettings({ fpsBoost: v })}
          />
          <ToggleRow icon={<EyeOff size={15} />} title={t.incognitoTitle} desc={t.incognitoDesc} checked={settings.incognito} disabled={!ready} onChange={onToggleIncognito} />
          <ToggleRow
            icon={<Eye size={15} />}
            title={t.closeOnLaunchTitle}
            desc={t.closeOnLaunchDesc}
            checked={settings.closeOnLaunch} disabled={!ready}
            onChange={(v) => void onPatchSettings({ closeOnLaunch: v })}
          />
          <div>
            <ToggleRow
              icon={<Send size={15} />}
              title={t.tgAlertTitle}
              desc={t.tgAlertDesc}
              checked={settings.telegramEnabled} disabled={!ready}
              onChange={(v) => void onPatchSettings({ telegramEnabled: v })}
            />
            {settings.telegramEnabled && (
              <div className="mb-3 ml-11 grid grid-cols-12 gap-2">
                <input
                  type="password"
                  value={token}
                  onChange={(e) => setToken(e.target.value)}
                  disabled={!ready}
                  onBlur={saveTelegramFields}
                  placeholder={t.tgTokenPlaceholder}
                  className={`${FIELD} col-span-6 px-3 py-2`}
                />
                <input
                  type="text"
                  value={chatId}
                  onChange={(e) => setChatId(e.target.value)}
                  disabled={!ready}
                  onBlur={saveTelegramFields}
                  placeholder={t.tgChatIdPlaceholder}
                  className={`${FIELD} col-span-4 px-3 py-2`}
                />
                <button
                  type="button"
                  disabled={testing || !ready}
                  onClick={() => void sendTest()}
                  className="vx-accent-btn col-span-2 flex items-center justify-center rounded-xl px-3 py-2 text-xs font-bold"
                >
                  {testing ? <LoaderCircle size={14} className="animate-spin" data-testid="spinner" /> : t.tgTestBtn}
                </button>
              </div>
            )}
          </div>
        </section>
      </div>
    </div>
  );
}
