import { useEffect } from "react";
import LauncherApp from "./App";

// The app over the markup the build drew; once it has taken the markup over, the presses held
// until then reach it, in the order they landed.
export default function TakeOver({ held }: { held: () => EventTarget[] }) {
  useEffect(() => {
    for (const target of held())
      target.dispatchEvent(new MouseEvent("click", { bubbles: true, cancelable: true }));
  }, [held]);
  return <LauncherApp />;
}
