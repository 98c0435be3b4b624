import { runnerImport, type Plugin } from "vite";
import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import { startPage } from "./src/startPage";

// How long the page waits for its first frame before it fetches its script anyway.
const SCRIPT_FALLBACK_MS = 500;

// The built page comes drawn: index.html carries the first screen as the app renders it at start,
// so the window shows it without waiting for the app's script, which the start script fetches
// once that frame is on screen (see src/startPage.ts).
function drawnFirstScreen(): Plugin {
  let root = "";
  return {
    name: "vexo-drawn-first-screen",
    apply: "build",
    configResolved(config) {
      root = config.root;
    },
    transformIndexHtml: {
      order: "post",
      async handler(html) {
        const entry = /<script type="module" crossorigin src="([^"]+)"><\/script>/.exec(html);
        if (!entry) throw new Error("index.html has no module script to put off");
        const empty = '<div id="root"></div>';
        if (!html.includes(empty)) throw new Error("index.html has no empty #root");
        const { module } = await runnerImport<{ firstScreen(): string }>(`${root}/src/firstScreen.tsx`, {
          configFile: false,
          logLevel: "error",
        });
        const start = `<script>(${startPage.toString()})(window, ${JSON.stringify(entry[1])}, ${SCRIPT_FALLBACK_MS});</script>`;
        return html.replace(entry[0], start).replace(empty, `<div id="root">${module.firstScreen()}</div>`);
      },
    },
  };
}

// Served from "/" of whatever origin embeds it (the native shell's scheme or the development host).
export default defineConfig({
  plugins: [react(), drawnFirstScreen()],
  base: "/",
  server: { port: 1420, strictPort: true },
  build: { outDir: "dist", emptyOutDir: true, assetsInlineLimit: 0 },
  test: {
    environment: "jsdom",
    include: ["src/**/*.test.{ts,tsx}"],
    exclude: ["e2e/**", "node_modules/**"],
    setupFiles: ["./src/test-setup.ts"],
  },
});
