// The only place that talks to the native side. Inside the launcher's window the page reaches
// the shell through its script message handler "vexo"; served by the development host it uses
// HTTP (POST /invoke/{command}, server-sent events on /events) and window operations do nothing.

type Envelope = { ok: unknown } | { error: string };

interface NativeHandler {
  postMessage(message: string): Promise<unknown>;
}

type Handler = (payload: unknown) => void;

const PROGRESS_EVENT = "vexo://update-progress";

function nativeHandler(): NativeHandler | null {
  const handler = (globalThis as { webkit?: { messageHandlers?: { vexo?: NativeHandler } } }).webkit?.messageHandlers
    ?.vexo;
  return handler && typeof handler.postMessage === "function" ? handler : null;
}

function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

async function callNative<T>(native: NativeHandler, name: string, args: Record<string, unknown>): Promise<T> {
  let reply: unknown;
  try {
    reply = await native.postMessage(JSON.stringify({ name, args }));
  } catch (error) {
    throw errorText(error);
  }
  const envelope = JSON.parse(String(reply)) as Envelope;
  if ("error" in envelope) throw envelope.error;
  return envelope.ok as T;
}

async function callDevHost<T>(name: string, args: Record<string, unknown>): Promise<T> {
  let response: Response;
  try {
    response = await fetch(`/invoke/${encodeURIComponent(name)}`, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(args),
    });
  } catch (error) {
    throw errorText(error);
  }
  const text = await response.text();
  let body: unknown = null;
  try {
    body = text ? JSON.parse(text) : null;
  } catch {
    body = text;
  }
  if (!response.ok) {
    const error = (body as { error?: unknown } | null)?.error;
    throw typeof error === "string" ? error : `${response.status} ${response.statusText}`;
  }
  return body as T;
}

/** Calls a command of the back end; rejects with the command's error text. */
export function invoke<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T> {
  const native = nativeHandler();
  return native ? callNative<T>(native, command, args ?? {}) : callDevHost<T>(command, args ?? {});
}

// Events: the native side calls window.__vexoEvent(name, payload); the development host streams
// {"event", "payload"} objects.
const listeners = new Map<string, Set<Handler>>();
let devEvents: Promise<void> | null = null;

function dispatch(event: string, payload: unknown): void {
  for (const handler of [...(listeners.get(event) ?? [])]) {
    try {
      handler(payload);
    } catch (error) {
      console.error(`listener of ${event} failed`, error);
    }
  }
}

(globalThis as { __vexoEvent?: typeof dispatch }).__vexoEvent = dispatch;

function connectDevEvents(): Promise<void> {
  if (devEvents) return devEvents;
  devEvents = new Promise<void>((resolve) => {
    if (typeof EventSource === "undefined") return resolve();
    const source = new EventSource("/events");
    source.onopen = () => resolve();
    source.onerror = () => resolve();
    source.onmessage = (message: MessageEvent<string>) => {
      try {
        const { event, payload } = JSON.parse(message.data) as { event: string; payload: unknown };
        dispatch(event, payload);
      } catch (error) {
        console.error("unreadable event", error);
      }
    };
  });
  return devEvents;
}

/** Calls `handler` for each emission of `event`; resolves to the function that stops it. */
export async function listen<T = unknown>(event: string, handler: (payload: T) => void): Promise<() => void> {
  const entry = handler as Handler;
  let set = listeners.get(event);
  if (!set) listeners.set(event, (set = new Set()));
  set.add(entry);
  if (!nativeHandler()) await connectDevEvents();
  return () => {
    listeners.get(event)?.delete(entry);
  };
}

function windowOperation(operation: string): Promise<void> {
  const native = nativeHandler();
  if (!native) return Promise.resolve();
  return callNative<void>(native, `window.${operation}`, {});
}

/** The page's own window. */
export const appWindow: {
  minimize(): Promise<void>;
  close(): Promise<void>;
  startDragging(): Promise<void>;
  toggleMaximize(): Promise<void>;
} = {
  minimize: () => windowOperation("minimize"),
  close: () => windowOperation("close"),
  startDragging: () => windowOperation("start_dragging"),
  // The toggle a double-click on the drag region performs.
  toggleMaximize: () => windowOperation("internal_toggle_maximize"),
};

/** The native open-file dialog's answer as it stands: the chosen path, a list of paths, or null. */
export async function openFileDialog(options: {
  filters?: { name: string; extensions: string[] }[];
  multiple?: boolean;
}): Promise<string | string[] | null> {
  const native = nativeHandler();
  if (!native) return null;
  const chosen = await callNative<string | string[] | null>(native, "dialog.open", {
    filters: options.filters ?? [],
    multiple: options.multiple ?? false,
  });
  return chosen ?? null;
}

/** Opens a web or mail address with the system's handler. */
export async function openUrl(url: string): Promise<void> {
  const native = nativeHandler();
  if (!native) {
    window.open(url, "_blank", "noopener");
    return;
  }
  await callNative<void>(native, "opener.open", { url });
}

export interface UpdateOffer {
  version: string;
  notes?: string;
  date?: string;
  downloadAndInstall(onProgress?: (done: number, total?: number) => void): Promise<void>;
}

/** The newer version of the release feed, or null when there is none. */
export async function checkUpdate(): Promise<UpdateOffer | null> {
  const native = nativeHandler();
  if (!native) return null;
  const found = await callNative<{ version: string; notes?: string; date?: string } | null>(native, "updater.check", {});
  if (!found) return null;
  return {
    version: found.version,
    notes: found.notes,
    date: found.date,
    async downloadAndInstall(onProgress) {
      const stop = onProgress
        ? await listen<{ done: number; total: number | null }>(PROGRESS_EVENT, (p) =>
            onProgress(p.done, p.total ?? undefined),
          )
        : null;
      try {
        await callNative<void>(native, "updater.download_and_install", { version: found.version });
      } finally {
        stop?.();
      }
    },
  };
}
