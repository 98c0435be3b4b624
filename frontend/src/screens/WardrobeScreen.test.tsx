import { fireEvent, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { describe, expect, it, vi } from "vitest";
import WardrobeScreen, { filterCatalog, previewSources } from "./WardrobeScreen";
import { EMPTY_WARDROBE, type Lang, type WardrobeState } from "../types";
import { SKIN_RENDER_ARMOR, SKIN_RENDER_BODY, SKIN_RENDER_FULL } from "../endpoints";

// The screen with the shell's behaviour of onSaveWardrobe: the record shown is the last one saved.
function Harness({ initial, onSave, lang = "ru", mcNick = "Steve", msUuid = null }: {
  initial: WardrobeState;
  onSave: (w: WardrobeState) => void;
  lang?: Lang;
  mcNick?: string;
  msUuid?: string | null;
}) {
  const [wardrobe, setWardrobe] = useState(initial);
  return (
    <WardrobeScreen
      lang={lang}
      mcNick={mcNick}
      msUuid={msUuid}
      wardrobe={wardrobe}
      status="ready"
      onSaveWardrobe={(w) => {
        onSave(w);
        setWardrobe(w);
      }}
      onToast={vi.fn()}
    />
  );
}

function card(key: string) {
  return screen.getByTestId("catalog-grid").querySelector(`[data-key="${key}"]`) as HTMLElement;
}

function shownKeys() {
  return [...screen.getByTestId("catalog-grid").querySelectorAll("[data-key]")].map((e) => e.getAttribute("data-key"));
}

describe("wearing and taking off", () => {
  it("each click sends the whole record; a second item of a category replaces the first", async () => {
    const onSave = vi.fn();
    render(<Harness initial={EMPTY_WARDROBE} onSave={onSave} />);
    await userEvent.click(card("cosmetic_14"));
    expect(onSave).toHaveBeenLastCalledWith({ ...EMPTY_WARDROBE, wings: 14 });
    await userEvent.click(card("cosmetic_15"));
    expect(onSave).toHaveBeenLastCalledWith({ ...EMPTY_WARDROBE, wings: 15 });
    expect(card("cosmetic_15")).toHaveAttribute("data-worn", "true");
    expect(card("cosmetic_14")).toHaveAttribute("data-worn", "false");
    await userEvent.click(card("cosmetic_27"));
    await userEvent.click(card("cosmetic_47"));
    await userEvent.click(card("cosmetic_105"));
    await userEvent.click(card("quorin_rolex_daytona"));
    await userEvent.click(card("quorin_corgi"));
    expect(onSave).toHaveBeenLastCalledWith({ wings: 15, bodywear: 27, hat: 47, cape: 105, watch: "rolex_daytona", pet: "corgi" });
    await userEvent.click(card("quorin_rolex_daytona"));
    expect(onSave).toHaveBeenLastCalledWith({ wings: 15, bodywear: 27, hat: 47, cape: 105, watch: "", pet: "corgi" });
    await userEvent.click(card("cosmetic_15"));
    expect(onSave).toHaveBeenLastCalledWith({ wings: -1, bodywear: 27, hat: 47, cape: 105, watch: "", pet: "corgi" });
  });

  it("the slots show worn items; remove and clear all build the record", async () => {
    const onSave = vi.fn();
    render(<Harness initial={{ ...EMPTY_WARDROBE, hat: 56, pet: "ghost_cat" }} onSave={onSave} />);
    const hat = screen.getByTestId("slot-hat");
    expect(hat).toHaveTextContent("Wizard Hat");
    expect(screen.getByTestId("slot-pet")).toHaveTextContent("Призрачный кот");
    expect(hat.querySelector("img")).toHaveAttribute("alt", "");
    // A name cut short in the slot shows whole under the pointer.
    expect(within(hat).getByTitle("Wizard Hat")).toHaveTextContent("Wizard Hat");
    await userEvent.click(within(screen.getByTestId("slot-pet")).getByTitle("Remove"));
    expect(onSave).toHaveBeenLastCalledWith({ ...EMPTY_WARDROBE, hat: 56 });
    await userEvent.click(screen.getByRole("button", { name: "Снять всё" }));
    expect(onSave).toHaveBeenLastCalledWith(EMPTY_WARDROBE);
    expect(screen.queryByRole("button", { name: "Снять всё" })).toBeNull();
  });

  it.each([
    [{ ...EMPTY_WARDROBE, hat: 0 }, "hat"],
    [{ ...EMPTY_WARDROBE, watch: "no_such_watch" }, "watch"],
    [{ ...EMPTY_WARDROBE, wings: 16 }, "wings"],
  ])("a value naming no item shows an empty slot and no clear-all (%j)", (initial, slot) => {
    render(<Harness initial={initial} onSave={vi.fn()} />);
    expect(within(screen.getByTestId(`slot-${slot}`)).queryByTitle("Remove")).toBeNull();
    expect(within(screen.getByTestId(`slot-${slot}`)).getAllByText("—")).toHaveLength(2);
    expect(screen.queryByRole("button", { name: "Снять всё" })).toBeNull();
  });

  it("a broken icon keeps its card with the name as alternative text", () => {
    render(<Harness initial={EMPTY_WARDROBE} onSave={vi.fn()} lang="en" />);
    const img = within(card("cosmetic_14")).getByRole("img");
    expect(img).toHaveAttribute("alt", "Classic Wings");
    expect(img).toHaveAttribute("loading", "lazy");
    expect(img).toHaveAttribute("src", "/cosmetics/icons/cosmetic_14.png");
    fireEvent.error(img);
    expect(within(card("cosmetic_14")).getByRole("img")).toBe(img);
  });
});

describe("filter and search", () => {
  it.each([
    ["quorin", 88],
    ["shadow", 3],
    ["rolex", 7],
    ["  ROLEX ", 7],
    ["ТЕННИСНЫЙ", 7],
    ["", 194],
  ])("search %j lists %i items", (text, n) => {
    expect(filterCatalog("all", text)).toHaveLength(n);
  });

  it("shadow finds both Shadow Wings and the raven by its key", () => {
    expect(filterCatalog("all", "shadow").map((i) => i.key)).toEqual(["cosmetic_15", "cosmetic_167", "quorin_shadow_raven"]);
  });

  it("category and search keep each other", async () => {
    render(<Harness initial={EMPTY_WARDROBE} onSave={vi.fn()} />);
    expect(shownKeys()).toHaveLength(194);
    await userEvent.click(screen.getByRole("button", { name: "Плащи" }));
    expect(shownKeys()).toEqual(["cosmetic_105"]);
    await userEvent.click(screen.getByRole("button", { name: "Крылья" }));
    await userEvent.type(screen.getByPlaceholderText("Поиск косметики..."), "shadow");
    expect(shownKeys()).toEqual(["cosmetic_15", "cosmetic_167"]);
    await userEvent.click(screen.getByRole("button", { name: "Все" }));
    expect(shownKeys()).toEqual(["cosmetic_15", "cosmetic_167", "quorin_shadow_raven"]);
    expect(screen.getByPlaceholderText("Поиск косметики...")).toHaveValue("shadow");
    await userEvent.click(screen.getByRole("button", { name: "Питомцы" }));
    expect(shownKeys()).toEqual(["quorin_shadow_raven"]);
  });
});

describe("preview", () => {
  it("builds the four sources from the profile id and the name", () => {
    expect(previewSources("Notch", "069a79f4-44e9-4726-a5be-fca90e38aaf5", "front")).toEqual([
      `${SKIN_RENDER_FULL}/full/384/069a79f444e94726a5befca90e38aaf5.png?y=35`,
      `${SKIN_RENDER_BODY}/body/Notch/180/right`,
      `${SKIN_RENDER_ARMOR}/armor/body/Notch/180.png`,
      `${SKIN_RENDER_FULL}/full/384/X-Steve.png?y=35`,
    ]);
    expect(previewSources("Big Steve", null, "back")).toEqual([
      `${SKIN_RENDER_FULL}/full/384/Big%20Steve.png?y=215`,
      `${SKIN_RENDER_BODY}/body/Big%20Steve/180/left`,
      `${SKIN_RENDER_ARMOR}/armor/body/Big%20Steve/180.png`,
      `${SKIN_RENDER_FULL}/full/384/X-Steve.png?y=215`,
    ]);
    expect(previewSources("", " -- ", "front")[0]).toBe(`${SKIN_RENDER_FULL}/full/384/Steve.png?y=35`);
  });

  it("falls through the sources on errors, keeps the last, and starts again on a side change", async () => {
    render(<Harness initial={EMPTY_WARDROBE} onSave={vi.fn()} mcNick="Steve" />);
    const src = () => screen.getByTestId("skin-render").getAttribute("src");
    expect(screen.getByTestId("skin-render")).toHaveAttribute("alt", "Steve");
    fireEvent.error(screen.getByTestId("skin-render"));
    fireEvent.error(screen.getByTestId("skin-render"));
    expect(src()).toBe(`${SKIN_RENDER_ARMOR}/armor/body/Steve/180.png`);
    const side = screen.getByRole("button", { name: "Спереди" });
    expect(side).toHaveAttribute("title", "Сзади");
    await userEvent.click(side);
    expect(src()).toBe(`${SKIN_RENDER_FULL}/full/384/Steve.png?y=215`);
    fireEvent.error(screen.getByTestId("skin-render"));
    expect(src()).toBe(`${SKIN_RENDER_BODY}/body/Steve/180/left`);
    for (let i = 0; i < 4; i++) fireEvent.error(screen.getByTestId("skin-render"));
    expect(src()).toBe(`${SKIN_RENDER_FULL}/full/384/X-Steve.png?y=215`);
    expect(screen.getByRole("button", { name: "Сзади" })).toHaveAttribute("title", "Спереди");
  });
});
