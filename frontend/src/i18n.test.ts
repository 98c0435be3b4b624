import { describe, expect, it } from "vitest";
import { langOf, translations } from "./i18n";

describe("dictionary", () => {
  it("has the same keys in both languages and no empty text", () => {
    expect(Object.keys(translations.en).sort()).toEqual(Object.keys(translations.ru).sort());
    for (const lang of ["ru", "en"] as const) for (const text of Object.values(translations[lang])) expect(text).not.toBe("");
  });

  it.each([
    ["en", "en"],
    ["EN", "ru"],
    ["de", "ru"],
    ["", "ru"],
    ["ru", "ru"],
    [undefined, "ru"],
    [" en", "ru"],
  ])("language %j shows %s", (language, lang) => {
    expect(langOf(language)).toBe(lang);
  });

  it("keeps the texts that differ between the languages", () => {
    expect(translations.ru.licenseBadge).toBe("Лицензия");
    expect(translations.en.licenseBadge).toBe("Microsoft");
    expect(translations.ru.ramRec).toBe("Рекомендуется 4–6 ГБ");
    expect(translations.en.inBuild).toBe("Added");
  });
});
