// Small text and number helpers shared by the screens.

// Unicode White_Space (JavaScript's own trim() differs on U+0085 and U+FEFF).
const WS = "\\u0009-\\u000D\\u0020\\u0085\\u00A0\\u1680\\u2000-\\u200A\\u2028\\u2029\\u202F\\u205F\\u3000";
const EDGES = new RegExp(`^[${WS}]+|[${WS}]+$`, "g");

export function trimWs(text: string): string {
  return text.replace(EDGES, "");
}

// A rejected command answers its error text; anything else is shown as best we can.
export function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

export function nonEmptyText(value: unknown): value is string {
  return typeof value === "string" && value.length > 0;
}

// Memory in gigabytes: whole numbers bare, otherwise one decimal the way toFixed rounds.
export function formatGb(ramMb: number): string {
  return ramMb % 1024 === 0 ? String(ramMb / 1024) : (ramMb / 1024).toFixed(1);
}

export function formatDownloads(n: number): string {
  if (n >= 1_000_000) return `${(n / 1_000_000).toFixed(1)}M`;
  if (n >= 1_000) return `${(n / 1_000).toFixed(0)}K`;
  return String(n);
}

export function formatSize(bytes: number): string {
  if (bytes >= 1_048_576) return `${(bytes / 1_048_576).toFixed(1)} MB`;
  return `${Math.max(1, Math.round(bytes / 1024))} KB`;
}

// Fields share one look: dark, a faint border that turns accent on focus.
export const FIELD =
  "rounded-xl bg-black/50 border border-white/[0.12] focus:border-[#7cf5a8]/55 outline-none focus:outline-none text-xs text-white placeholder:text-[#667b75] transition-colors";
