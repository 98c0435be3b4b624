import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import { readFileSync } from "node:fs";

// The version is spelled once, in the project's CMakeLists.txt.
const cmake = readFileSync(new URL("../CMakeLists.txt", import.meta.url), "utf8");
const version = /project\(VexoLauncher VERSION (\d+\.\d+\.\d+)/.exec(cmake)?.[1];
if (!version) throw new Error("CMakeLists.txt names no project version");

// Served from "/" of whatever origin embeds it (the native shell's scheme or the development host).
export default defineConfig({
  plugins: [react()],
  base: "/",
  define: { __APP_VERSION__: JSON.stringify(version) },
  server: { port: 1420, strictPort: true },
  build: { outDir: "dist", emptyOutDir: true, assetsInlineLimit: 0 },
  test: {
    environment: "jsdom",
    include: ["src/**/*.test.{ts,tsx}"],
    exclude: ["e2e/**", "node_modules/**"],
    setupFiles: ["./src/test-setup.ts"],
    // Click-heavy tests took over 10 s at a load of 30 on 8 cores; a hang still fails, in a minute.
    testTimeout: 60_000,
    hookTimeout: 60_000,
  },
});
