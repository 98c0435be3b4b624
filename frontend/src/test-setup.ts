import "@testing-library/jest-dom/vitest";
import { cleanup, configure } from "@testing-library/react";
import { afterEach } from "vitest";

afterEach(() => cleanup());

// findBy and waitFor give up after this long: room for a loaded machine, well inside a test's limit.
configure({ asyncUtilTimeout: 15_000 });
