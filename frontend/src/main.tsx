import { createRoot, hydrateRoot } from "react-dom/client";
import "./index.css";
import LauncherApp from "./App";
import TakeOver from "./TakeOver";

const root = document.getElementById("root") as HTMLElement;
// Set by the built page's start script, which comes with the first screen already drawn.
const held = (window as { __vexoTakeOver?: () => EventTarget[] }).__vexoTakeOver;
if (held) hydrateRoot(root, <TakeOver held={held} />);
else createRoot(root).render(<LauncherApp />);
