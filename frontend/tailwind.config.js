/** @type {import('tailwindcss').Config} */
export default {
  content: ["./index.html", "./src/**/*.{ts,tsx}"],
  theme: {
    extend: {
      // Tailwind's own list without the names only Apple systems have: the page runs in WebKitGTK
      // and WebView2, and every name tried is one more font lookup before the first screen is drawn.
      fontFamily: { mono: ["Consolas", '"Liberation Mono"', '"Courier New"', "monospace"] },
    },
  },
  plugins: [],
};
