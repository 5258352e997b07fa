// Every fixed text of the title bar and of the main-agency dialog, read from the pages as the
// engine shows them and compared code point by code point. A zero-width non-joiner (U+200C) is
// written as \u200c so that it can be seen here.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { LOCAL_ORIGIN, launchBrowser, openPage, until } from "./harness.mjs";

const ZWNJ = "\u200c";

// [page, what, the text], in the order the page shows them.
const TEXTS = [
  ["titlebar", "document title", "نوار عنوان"],
  ["titlebar", "star, before any state", "تعیین بنگاه اصلی"],
  ["titlebar", "star, no main agency", `تعیین بنگاه اصلی: برنامه همیشه با پنل آن باز می${ZWNJ}شود`],
  ["titlebar", "star, main agency acme.kelvaro.com", "بنگاه اصلی: acme.kelvaro.com (برای برداشتن بزنید)"],
  ["titlebar", "home", "صفحهٔ اول یا بنگاه اصلی (Alt+Home)"],
  ["titlebar", "reload", "بارگذاری دوباره (F5)"],
  ["titlebar", "forward", "جلو (Alt+←)"],
  ["titlebar", "back", "عقب (Alt+→)"],
  ["titlebar", "fullscreen", `تمام${ZWNJ}صفحه (F11)`],
  ["titlebar", "minimize", "کوچک کردن"],
  ["titlebar", "maximize, restored", "بزرگ کردن"],
  ["titlebar", "maximize, maximised", "برگرداندن اندازه"],
  ["titlebar", "close", "بستن"],
  ["dialog", "document title", "بنگاه اصلی"],
  ["dialog", "heading", "بنگاه اصلی"],
  ["dialog", "close", "بستن (Esc)"],
  ["dialog", "question", "برنامه با کدام بنگاه باز شود؟"],
  ["dialog", "paragraph",
    `نام کاربری بنگاه را بنویسید. برنامه از این پس همیشه با پنل همین بنگاه باز می${ZWNJ}شود؛ ` +
    `با زدن دوبارهٔ ستاره این انتخاب برداشته می${ZWNJ}شود.`],
  ["dialog", "label", "نام کاربری بنگاه"],
  ["dialog", "save", "ذخیره و باز کردن"],
  ["dialog", "cancel", "انصراف"],
];

const codePoints = (text) => [...text].map((c) => c.codePointAt(0).toString(16).padStart(4, "0")).join(" ");

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

// The title bar's texts: the star's first tooltip before the first state, then each state's.
async function titleBarTexts() {
  const s = await openPage(browser, { viewport: { width: 1100, height: 40 } });
  let answer;
  const held = new Promise((resolve) => {
    answer = resolve;
  });
  s.bridge.answer = (command) => (command === "frame_state" ? held : { resolve: null });
  await s.page.goto(`${LOCAL_ORIGIN}/titlebar.html`);
  const tip = (selector) => s.page.evaluate((selector) => document.querySelector(selector).title, selector);
  const push = (state) => s.page.evaluate((state) => window.__frame(state), state);
  const found = {
    "document title": await s.page.title(),
    "star, before any state": await tip("#pin"),
  };
  answer({ resolve: { title: "", pinned: false, maximized: false } });
  await until(async () => (await tip("#pin")) !== found["star, before any state"], "the first state");
  found["star, no main agency"] = await tip("#pin");
  for (const word of ["home", "reload", "forward", "back", "fullscreen", "minimize", "close"]) {
    found[word] = await tip(`[data-action=${word}]`);
  }
  found["maximize, restored"] = await tip("#maximize");
  await push({ title: "", pinned: true, agency: "acme.kelvaro.com", maximized: true });
  found["star, main agency acme.kelvaro.com"] = await tip("#pin");
  found["maximize, maximised"] = await tip("#maximize");
  await s.close();
  return found;
}

async function dialogTexts() {
  const s = await openPage(browser, { viewport: { width: 420, height: 360 } });
  s.bridge.answer = () => ({ resolve: null });
  await s.page.goto(`${LOCAL_ORIGIN}/choose-agency.html`);
  const found = await s.page.evaluate(() => {
    const $ = (selector) => document.querySelector(selector);
    return {
      "document title": document.title,
      heading: $("header h1").textContent,
      close: $("#close").title,
      question: $(".lead h2").textContent,
      paragraph: $("form > p:not(.error)").textContent,
      label: $("label[for=address]").textContent,
      save: $("#save").textContent,
      cancel: $("#cancel").textContent,
    };
  });
  await s.close();
  return found;
}

test("the title bar's and the dialog's fixed texts, exactly", async () => {
  const found = { titlebar: await titleBarTexts(), dialog: await dialogTexts() };
  for (const [page, what, text] of TEXTS) {
    assert.equal(codePoints(found[page][what] ?? ""), codePoints(text), `${page}: ${what}`);
  }
});
