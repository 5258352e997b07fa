// The error page in Chromium, served as the local origin serves it (its own policy, a fresh style
// nonce), with the page script in place: what it says for each kind of failure, the address as
// plain text, and the ways back and home.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";

import { LOCAL_ORIGIN, SHELL, html, launchBrowser, openPage } from "./harness.mjs";

const ZWNJ = "\u200c";
const errorPage = (to, why) => `${LOCAL_ORIGIN}/error.html?${new URLSearchParams({ to, why })}`;

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

async function session() {
  const s = await openPage(browser, { shell: SHELL });
  s.site.handle((url) => (/^https?:/.test(url) ? html(`<title>${new URL(url).pathname}</title>`) : undefined));
  s.view = () =>
    s.page.evaluate(() => {
      const $ = (id) => document.getElementById(id);
      return {
        title: document.title,
        heading: $("heading").textContent,
        explanation: $("explanation").textContent,
        address: $("address").textContent,
        back: !$("back").hidden,
      };
    });
  return s;
}

describe("error page", () => {
  const FAILED = "https://bad.example.org:8443/a?b=1#c";

  // [why, heading, the explanation's first words]
  for (const [why, heading, opening] of [
    ["certificate", "اتصال امن برقرار نشد", "گواهی امنیتی این سایت معتبر نیست."],
    ["redirects", "این صفحه باز نشد", `این سایت برنامه را پشت سر هم از نشانی${ZWNJ}ای`],
    ["refused", `این نشانی باز نمی${ZWNJ}شود`, `برنامه این نوع نشانی را باز نمی${ZWNJ}کند.`],
    ["unreachable", "سایت در دسترس نیست", "برنامه نتوانست به این سایت وصل شود."],
    ["other", "صفحه باز نشد", "هنگام باز کردن این صفحه خطایی پیش آمد."],
    ["__proto__", "صفحه باز نشد", "هنگام باز کردن این صفحه خطایی پیش آمد."],
  ]) {
    test(`says what happened for ${why}, and shows the address as it is`, async () => {
      const s = await session();
      await s.page.goto(errorPage(FAILED, why));
      const view = await s.view();
      assert.equal(view.title, heading);
      assert.equal(view.heading, heading);
      assert.ok(view.explanation.startsWith(opening), view.explanation);
      assert.equal(view.address, FAILED);
      assert.deepEqual(s.problems, []);
      await s.close();
    });
  }

  test("is Persian, right to left, in Vazirmatn with Persian digits, and the address reads left to right in Latin digits", async () => {
    const s = await session();
    await s.page.goto(errorPage(FAILED, "certificate"));
    await s.page.evaluate(() => document.fonts.ready);
    const look = await s.page.evaluate(() => {
      const style = (selector) => getComputedStyle(document.querySelector(selector));
      return {
        lang: document.documentElement.lang,
        dir: document.documentElement.dir,
        font: document.fonts.check("16px Vazirmatn"),
        features: style("body").fontFeatureSettings,
        address: [style("#address").direction, style("#address").fontFeatureSettings],
        background: style("body").backgroundColor,
      };
    });
    assert.deepEqual(look, {
      lang: "fa",
      dir: "rtl",
      font: true,
      features: '"ss01"',
      address: ["ltr", "normal"],
      background: "rgb(248, 249, 255)",
    });
    await s.close();
  });

  test("an address with markup in it stays text", async () => {
    const s = await session();
    const hostile = `https://x.example/"><img src=x onerror="window.__ran=1">`;
    await s.page.goto(errorPage(hostile, "other"));
    assert.equal((await s.view()).address, hostile);
    assert.equal(await s.page.evaluate(() => document.querySelectorAll("img").length), 1);
    assert.equal(await s.page.evaluate(() => window.__ran), undefined);
    await s.close();
  });

  // (Chromium counts a new page's first blank document in its history, so the page with nothing
  // before it, where only the way home shows, cannot be made here.)
  test("leads back to the page before, or home", async () => {
    const s = await session();
    await s.page.goto("https://example.org/before");
    await s.page.goto(errorPage(FAILED, "certificate"));
    assert.equal((await s.view()).back, true);
    assert.equal(await s.page.evaluate(() => document.activeElement.id), "back");
    await s.page.click("#back");
    await s.page.waitForURL("https://example.org/before");
    await s.page.goForward();
    await s.page.click("#home");
    await s.page.waitForURL(SHELL.home);
    // Nothing ever went to the failed address.
    assert.ok(!s.site.requests.some((url) => url.startsWith("https://bad.example.org")));
    await s.close();
  });
});
