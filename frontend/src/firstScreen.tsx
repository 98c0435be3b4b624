// The first screen as the app draws it at start, for the build to put into index.html.
import { renderToString } from "react-dom/server";
import LauncherApp from "./App";

export function firstScreen(): string {
  return renderToString(<LauncherApp />);
}
