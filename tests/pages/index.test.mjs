// The start and offline page in Chromium, served as the local origin serves it (its own policy,
// a fresh style nonce), with the page script in place and the clock faked for the retries.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";

import { LOCAL_ORIGIN, NAME, SHELL, html, launchBrowser, openPage, until } from "./harness.mjs";

const TRYING = "در حال تلاش…";
const NOT_YET = "هنوز وصل نشد؛ چند لحظه دیگر خودکار دوباره تلاش می\u200cشود.";
const START = SHELL.start;
const START_HEALTH = new URL("/internal/health", START).href;

// The local page's address, with `to` written as the shell writes it (form-urlencoded).
const index = (...to) => {
  const query = new URLSearchParams(to.map((value) => ["to", value])).toString();
  return `${LOCAL_ORIGIN}/index.html${query ? "?" + query : ""}`;
};

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

// A page web view on a paused clock. Pages of the platform are fixtures; every health probe is
// refused (the network is down) unless a test answers it; the page's probes are recorded as the
// page makes them.
async function session(options = {}) {
  const s = await openPage(browser, { shell: SHELL, clock: 0, ...options });
  s.health = () => ({ abort: "internetdisconnected" });
  s.site.handle((url, request) => (url.endsWith("/internal/health") ? s.health(url, request) : undefined));
  s.site.handle((url) => (/^https?:/.test(url) ? html(`<p>${url}</p>`) : undefined));
  await s.context.addInitScript(() => {
    const fetch = window.fetch;
    window.__probes = [];
    window.fetch = (url, init) => {
      window.__probes.push([String(url), init && init.mode, init && init.cache]);
      return fetch(url, init);
    };
  });
  s.view = () =>
    s.page.evaluate(() => {
      const $ = (id) => document.getElementById(id);
      return {
        shown: ["starting", "spinner", "offline", "stopped", "retry", "status"].filter((id) => !$(id).hidden),
        status: $("status").textContent,
        disabled: $("retry").disabled,
        probes: window.__probes,
      };
    });
  s.probes = async () => (await s.view()).probes.length;
  // Waits until the attempt under way has ended (the button is enabled again).
  s.attemptEnded = () => until(async () => !(await s.view()).disabled, "the attempt's end");
  s.historyLength = () => s.page.evaluate(() => history.length);
  return s;
}

describe("start page", () => {
  for (const [name, address] of [
    ["without to", index()],
    ["with an empty to", index("")],
  ]) {
    test(`${name} it replaces itself with the start address`, async () => {
      const s = await session();
      await s.page.goto("https://example.org/before");
      const entries = await s.historyLength();
      await s.page.goto(address).catch(() => {});
      await s.page.waitForURL(START);
      assert.equal(await s.historyLength(), entries + 1, "no entry of its own");
      assert.deepEqual(s.problems, []);
      await s.close();
    });
  }

  // While the page waits for the start address, the spinner turns an eighth per step: once every
  // 0.9 s, or every 3 s for reduced motion, at that exact pace.
  for (const [motion, turns] of [
    ["no-preference", [[0, 0], [112, 0], [113, 45], [500, 180], [899, 315], [900, 0], [1013, 45]]],
    ["reduce", [[0, 0], [374, 0], [375, 45], [1500, 180], [3000, 0]]],
  ]) {
    test(`the spinner turns in eight even steps while the start address keeps it waiting (${motion})`, async () => {
      const s = await session();
      // An answer without content leaves the start page where it is, still waiting.
      s.site.serve(START, { status: 204, headers: {}, body: "" });
      await s.page.emulateMedia({ reducedMotion: motion });
      await s.page.goto(index(), { waitUntil: "commit" });
      const spinner = () => s.page.evaluate(() => document.getElementById("spinner").style.transform);
      await until(() => s.site.requests.includes(START), "the way on to the start address");
      const seen = [];
      let now = 0;
      for (const [at] of turns) {
        await s.page.clock.runFor(at - now);
        now = at;
        seen.push([at, await spinner()]);
      }
      assert.deepEqual(seen, turns.map(([at, degrees]) => [at, `rotate(${degrees}deg)`]));
      assert.deepEqual((await s.view()).shown, ["starting", "spinner"]);
      await s.close();
    });
  }

  test("without the page script it falls back to the built-in root host", async () => {
    const s = await session({ shell: null });
    await s.page.goto(index()).catch(() => {});
    await s.page.waitForURL("https://kelvaro.com/");

    await s.page.goto(index("javascript:alert(1)"));
    await s.page.clock.runFor(3000);
    assert.deepEqual((await s.view()).probes[0][0], "https://kelvaro.com/internal/health");
    await s.close();
  });
});

describe("offline page", () => {
  const FAILED = "https://acme.kelvaro.com:8443/panel/deals?q=a+b&id=7#top";

  test("shows the offline state under its own policy and probes the failed page's server after 3 s", async () => {
    const s = await session();
    let release;
    s.health = () => new Promise((resolve) => (release = resolve));
    await s.page.goto(index(FAILED));
    assert.deepEqual(await s.view(), { shown: ["offline", "retry", "status"], status: "", disabled: false, probes: [] });
    const look = await s.page.evaluate(() => {
      const style = (selector) => getComputedStyle(document.querySelector(selector));
      return {
        title: document.title,
        lang: document.documentElement.lang,
        dir: document.documentElement.dir,
        heading: document.querySelector("#offline h1").textContent,
        text: document.querySelector("#offline p").textContent,
        retry: document.getElementById("retry").textContent,
        live: document.getElementById("status").getAttribute("aria-live"),
        background: style("body").backgroundColor,
        features: style("body").fontFeatureSettings,
        button: style("#retry").backgroundColor,
      };
    });
    assert.deepEqual(look, {
      title: NAME,
      lang: "fa",
      dir: "rtl",
      heading: "اتصال برقرار نشد",
      text: "اینترنت این دستگاه را بررسی کنید. وقتی اتصال برگردد، برنامه خودش صفحه را دوباره باز می\u200cکند.",
      retry: "تلاش دوباره",
      live: "polite",
      background: "rgb(248, 249, 255)",
      features: '"ss01"',
      button: "rgb(4, 37, 76)",
    });

    await s.page.clock.runFor(2999);
    assert.equal(await s.probes(), 0);
    await s.page.clock.runFor(1);
    const view = await s.view();
    assert.deepEqual(view.probes, [["https://acme.kelvaro.com:8443/internal/health", "no-cors", "no-store"]]);
    assert.equal(view.status, TRYING);
    assert.equal(view.disabled, true);
    await until(() => release, "the probe");
    assert.ok(s.site.requests.includes("https://acme.kelvaro.com:8443/internal/health"));
    release({ abort: "internetdisconnected" });
    await s.attemptEnded();
    assert.equal((await s.view()).status, NOT_YET);
    assert.deepEqual(s.problems, []);
    await s.close();
  });

  for (const status of [200, 404, 500]) {
    test(`an answer with status ${status} counts, and the page gives its place to the failed page`, async () => {
      const s = await session();
      s.health = () => ({ status, body: "" });
      await s.page.goto("https://example.org/before");
      await s.page.goto(index(FAILED));
      const entries = await s.historyLength();
      await s.page.clock.runFor(3000);
      await s.page.waitForURL(FAILED);
      assert.equal(await s.historyLength(), entries);
      await s.close();
    });
  }

  test("automatic attempts back off from 3000 ms by 1.5 up to 30000 ms", async () => {
    const s = await session();
    await s.page.goto(index(FAILED));
    const gaps = [3000, 4500, 6750, 10125, 15187.5, 22781.25, 30000, 30000];
    for (const [n, gap] of gaps.entries()) {
      await s.page.clock.runFor(Math.floor(gap) - 1);
      assert.equal(await s.probes(), n, `attempt ${n + 1} not before ${gap} ms`);
      await s.page.clock.runFor(Math.ceil(gap) - Math.floor(gap) + 1);
      assert.equal(await s.probes(), n + 1, `attempt ${n + 1} after ${gap} ms`);
      await s.attemptEnded();
      assert.equal((await s.view()).status, NOT_YET);
    }
    await s.close();
  });

  test("a click cancels the armed attempt and tries at once; the next wait has grown", async () => {
    const s = await session();
    await s.page.goto(index(FAILED));
    await s.page.clock.runFor(1000);
    await s.page.click("#retry");
    assert.equal(await s.probes(), 1);
    await s.attemptEnded();
    await s.page.clock.runFor(4499);
    assert.equal(await s.probes(), 1, "the first timer was cancelled and the next waits 4500 ms");
    await s.page.clock.runFor(1);
    assert.equal(await s.probes(), 2);
    await s.close();
  });

  test("attempts never overlap, whatever starts them", async () => {
    const s = await session();
    let release;
    s.health = () => new Promise((resolve) => (release = resolve));
    await s.page.goto(index(FAILED));
    await s.page.clock.runFor(3000);
    await until(() => release, "the held probe");
    await s.page.evaluate(() => {
      document.getElementById("retry").click();
      window.dispatchEvent(new Event("online"));
    });
    await s.page.clock.runFor(60000);
    assert.deepEqual(
      [await s.probes(), (await s.view()).disabled, (await s.view()).status],
      [1, true, TRYING],
    );

    release({ abort: "internetdisconnected" });
    await s.attemptEnded();
    s.health = () => ({ status: 204, body: "" });
    await s.page.evaluate(() => window.dispatchEvent(new Event("online")));
    await s.page.waitForURL(FAILED);
    await s.close();
  });

  test("a to that is no absolute http(s) address leads to the start address", async () => {
    const s = await session();
    s.health = () => ({ status: 200, body: "" });
    for (const bad of ["javascript:alert(1)", "/panel", "acme.kelvaro.com/panel", "http://[oops", "ftp://kelvaro.com/f"]) {
      const seen = s.site.requests.length;
      await s.page.goto(index(bad));
      assert.deepEqual((await s.view()).shown, ["offline", "retry", "status"], bad);
      await s.page.clock.runFor(3000);
      await s.page.waitForURL(START);
      const probes = s.site.requests.slice(seen).filter((url) => url.endsWith("/internal/health"));
      assert.deepEqual(probes, [START_HEALTH], bad);
    }
    await s.close();
  });

  test("with two to parameters the first one counts", async () => {
    const s = await session();
    s.health = () => ({ status: 200, body: "" });
    await s.page.goto(index("https://a.kelvaro.com/x", "https://b.kelvaro.com/y"));
    await s.page.clock.runFor(3000);
    await s.page.waitForURL("https://a.kelvaro.com/x");
    assert.ok(s.site.requests.includes("https://a.kelvaro.com/internal/health"));
    assert.ok(!s.site.requests.some((url) => url.startsWith("https://b.kelvaro.com/")));
    await s.close();
  });
});

describe("stopped page", () => {
  const STOPPED = "https://acme.kelvaro.com/panel/deals?id=7";
  const stopped = (to) => `${LOCAL_ORIGIN}/index.html?${new URLSearchParams({ to, stopped: "1" })}`;

  test("says the page stopped, tries nothing by itself, and goes back on the user's click", async () => {
    const s = await session();
    s.health = () => ({ status: 200, body: "" });
    await s.page.goto("https://example.org/before");
    await s.page.goto(stopped(STOPPED));
    const entries = await s.historyLength();
    const texts = await s.page.evaluate(() => ({
      heading: document.querySelector("#stopped h1").textContent,
      text: document.querySelector("#stopped p").textContent,
    }));
    assert.deepEqual(texts, {
      heading: "این صفحه از کار افتاد",
      text: "صفحه چند بار پشت سر هم بسته شد، برای همین برنامه دیگر خودش آن را باز نمی\u200cکند. " +
        "برای باز کردن دوباره «تلاش دوباره» را بزنید.",
    });
    await s.page.clock.runFor(120000);
    assert.deepEqual(await s.view(), { shown: ["stopped", "retry"], status: "", disabled: false, probes: [] });
    assert.equal(s.page.url(), stopped(STOPPED));

    await s.page.click("#retry");
    await s.page.waitForURL(STOPPED);
    assert.equal(await s.historyLength(), entries);
    assert.deepEqual(s.problems, []);
    await s.close();
  });

  test("without a usable page it offers the start address", async () => {
    const s = await session();
    await s.page.goto(stopped("app://local/index.html?to=x"));
    await s.page.click("#retry");
    await s.page.waitForURL(START);
    await s.close();
  });
});
