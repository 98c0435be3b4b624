import { describe, expect, it } from "vitest";
import { formatDownloads, formatGb, formatSize, trimWs } from "./text";

describe("formatters", () => {
  it.each([
    [4096, "4"],
    [5120, "5"],
    [4608, "4.5"],
    [5000, "4.9"],
    [4352, "4.3"],
    [2048, "2"],
    [16384, "16"],
  ])("memory %i MiB shows %s", (mb, text) => expect(formatGb(mb)).toBe(text));

  it.each([
    [1_250_000, "1.3M"],
    [1_450_000, "1.4M"],
    [1_000_000, "1.0M"],
    [1_500, "2K"],
    [999_999, "1000K"],
    [1_000, "1K"],
    [999, "999"],
    [0, "0"],
  ])("downloads %i show %s", (n, text) => expect(formatDownloads(n)).toBe(text));

  it.each([
    [0, "1 KB"],
    [1_536, "2 KB"],
    [1_048_575, "1024 KB"],
    [1_048_576, "1.0 MB"],
    [1_572_864, "1.5 MB"],
    [512, "1 KB"],
  ])("size %i bytes shows %s", (b, text) => expect(formatSize(b)).toBe(text));

  it("trims Unicode white space only", () => {
    expect(trimWs("\u0085\u3000 Steve\u00a0\t")).toBe("Steve");
    expect(trimWs("\ufeffSteve")).toBe("\ufeffSteve");
    expect(trimWs(" a b ")).toBe("a b");
  });
});
