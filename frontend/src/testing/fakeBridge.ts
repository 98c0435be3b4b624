// A scripted stand-in for the bridge in component tests: each command answers through a
// handler (a value, or a function of the arguments that may throw the error text), every call
// is recorded, and events are emitted by hand.
import { vi } from "vitest";

type Handler = (args: Record<string, unknown>) => unknown;

export interface Deferred<T = unknown> {
  promise: Promise<T>;
  resolve: (value: T) => void;
  reject: (error: unknown) => void;
}

export function deferred<T = unknown>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

export const calls: { command: string; args: Record<string, unknown> }[] = [];
const handlers = new Map<string, Handler>();
const listeners = new Map<string, Set<(payload: unknown) => void>>();

export function answer(command: string, handler: Handler): void;
export function answer(command: string, value: unknown): void;
export function answer(command: string, value: unknown) {
  handlers.set(command, typeof value === "function" ? (value as Handler) : () => value);
}

export function reject(command: string, error: string) {
  handlers.set(command, () => Promise.reject(error));
}

export function callsOf(command: string) {
  return calls.filter((c) => c.command === command).map((c) => c.args);
}

export function emit(event: string, payload: unknown) {
  for (const l of listeners.get(event) ?? []) l(payload);
}

export function resetBridge() {
  calls.length = 0;
  handlers.clear();
  listeners.clear();
  bridge.checkUpdate.mockResolvedValue(null);
  bridge.openFileDialog.mockResolvedValue(null);
}

export const bridge = {
  invoke: vi.fn(async (command: string, args?: Record<string, unknown>) => {
    calls.push({ command, args: args ?? {} });
    const handler = handlers.get(command);
    if (!handler) throw `no answer scripted for ${command}`;
    return handler(args ?? {});
  }),
  listen: vi.fn(async (event: string, handler: (payload: unknown) => void) => {
    if (!listeners.has(event)) listeners.set(event, new Set());
    listeners.get(event)!.add(handler);
    return () => listeners.get(event)?.delete(handler);
  }),
  appWindow: {
    minimize: vi.fn(async () => undefined),
    close: vi.fn(async () => undefined),
    startDragging: vi.fn(async () => undefined),
    toggleMaximize: vi.fn(async () => undefined),
  },
  openFileDialog: vi.fn(async (_options: unknown): Promise<string | string[] | null> => null),
  openUrl: vi.fn(async (_url: string) => undefined),
  checkUpdate: vi.fn(async (): Promise<unknown> => null),
};
