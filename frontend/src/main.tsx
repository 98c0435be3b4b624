import { createRoot } from "react-dom/client";
import "./index.css";
import LauncherApp from "./App";

createRoot(document.getElementById("root") as HTMLElement).render(<LauncherApp />);
