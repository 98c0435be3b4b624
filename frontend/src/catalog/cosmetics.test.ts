import { describe, expect, it } from "vitest";
import { CosmeticsCatalog } from "./cosmetics";

describe("cosmetics catalogue", () => {
  it("holds 194 unique items in the counts of each category", () => {
    expect(CosmeticsCatalog).toHaveLength(194);
    expect(new Set(CosmeticsCatalog.map((i) => i.key)).size).toBe(194);
    const count = (c: string) => CosmeticsCatalog.filter((i) => i.category === c).length;
    expect([count("wings"), count("bodywear"), count("hat"), count("cape"), count("watch"), count("z_pet")]).toEqual([28, 36, 41, 1, 30, 58]);
  });

  it("puts the registry items first in ascending id order, then the quorin line", () => {
    const registry = CosmeticsCatalog.slice(0, 106);
    expect(registry.every((i) => i.kind === "registry" && typeof i.id === "number")).toBe(true);
    const ids = registry.map((i) => i.id as number);
    expect(ids).toEqual([...ids].sort((a, b) => a - b));
    expect(ids[0]).toBe(14);
    expect(ids[105]).toBe(174);
    expect(CosmeticsCatalog.slice(106).every((i) => i.kind === "quorin" && typeof i.id === "string")).toBe(true);
  });

  it("derives key and icon from the id", () => {
    const hat = CosmeticsCatalog.find((i) => i.key === "cosmetic_47")!;
    expect(hat).toEqual({
      kind: "registry",
      id: 47,
      key: "cosmetic_47",
      category: "hat",
      nameEn: "Pumpkin Witch Hat",
      nameRu: "Pumpkin Witch Hat",
      icon: "/cosmetics/icons/cosmetic_47.png",
    });
    const pet = CosmeticsCatalog.find((i) => i.key === "quorin_corgi")!;
    expect(pet.id).toBe("corgi");
    expect(pet.category).toBe("z_pet");
  });
});
