// The main-agency dialog page in Chromium, served as the local origin serves it (its own policy,
// a fresh style nonce), in a window of the dialog's size, with a recording page bridge.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";

import { LOCAL_ORIGIN, ROOT, launchBrowser, openPage, until } from "./harness.mjs";

const DIALOG = `${LOCAL_ORIGIN}/choose-agency.html`;
const TITLE = "بنگاه اصلی";
// Two of the shell's refusals, one long with mixed scripts, one short.
const REFUSED = "این نشانیِ خود سامانه است؛ نام کاربری بنگاه را بنویسید، مثلاً qovel.";
const SHORT = "این نام درست نیست.";

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

// A dialog whose bridge answers dialog_state with `root` and every other command by `answer`
// ({ resolve } or { reject }, or a promise of one to hold the call).
async function dialog({ root = "kelvaro.test", answer = () => ({ resolve: null }), bridge = true } = {}) {
  const s = await openPage(browser, { shell: null, bridge, clock: 0, viewport: { width: 420, height: 360 } });
  s.bridge.answer = (command, args) => (command === "dialog_state" ? { resolve: { root } } : answer(command, args));
  await s.page.goto(DIALOG);
  s.view = () =>
    s.page.evaluate(() => {
      const $ = (id) => document.getElementById(id);
      return {
        focus: document.activeElement.id,
        value: $("address").value,
        suffix: $("suffix").textContent,
        error: $("error").textContent,
        invalid: $("box").classList.contains("invalid"),
        saving: $("save").disabled,
      };
    });
  s.calls = (command) => s.bridge.calls.filter((call) => call.command === command).map((call) => call.args);
  return s;
}

describe("main-agency dialog", () => {
  test("opens ready: focus in the empty input, the running root host after it, under the page's own policy", async () => {
    const s = await dialog({ root: "staging.example.ir" });
    await until(async () => (await s.view()).suffix === ".staging.example.ir", "the suffix from dialog_state");
    assert.deepEqual(await s.view(), {
      focus: "address",
      value: "",
      suffix: ".staging.example.ir",
      error: "",
      invalid: false,
      saving: false,
    });
    assert.deepEqual(
      s.bridge.calls.map(({ command, args }) => [command, args]),
      [["dialog_state", {}]],
    );
    const look = await s.page.evaluate(() => {
      const box = (selector) => document.querySelector(selector).getBoundingClientRect();
      const style = (selector) => getComputedStyle(document.querySelector(selector));
      const root = document.documentElement;
      return {
        title: document.title,
        lang: root.lang,
        dir: root.dir,
        features: style("body").fontFeatureSettings,
        background: style("body").backgroundColor,
        scrolls: root.scrollHeight > root.clientHeight || root.scrollWidth > root.clientWidth,
        inputLeftOfSuffix: box("#address").right <= box("#suffix").left,
        saveRightOfCancel: box("#save").left >= box("#cancel").right,
        closeAtLeft: box("#close").left < box("header h1").left,
        drag: [...document.querySelectorAll("[data-window-drag]")].map((e) => [e.tagName, e.getAttribute("data-window-drag")]),
        through: [style("header img").pointerEvents, style("header h1").pointerEvents],
      };
    });
    assert.deepEqual(look, {
      title: TITLE,
      lang: "fa",
      dir: "rtl",
      features: '"ss01"',
      background: "rgb(248, 249, 255)",
      scrolls: false,
      inputLeftOfSuffix: true,
      saveRightOfCancel: true,
      closeAtLeft: true,
      drag: [["HEADER", ""]],
      through: ["none", "none"],
    });
    assert.deepEqual(s.problems, []);
    await s.close();
  });

  test("the suffix keeps the built-in root host while dialog_state is unanswered or fails", async () => {
    for (const held of [new Promise(() => {}), { reject: "not allowed" }, { resolve: null }]) {
      const s = await openPage(browser, { shell: null, clock: 0, viewport: { width: 420, height: 360 } });
      s.bridge.answer = (command) => (command === "dialog_state" ? held : { resolve: null });
      await s.page.goto(DIALOG);
      await until(() => s.bridge.calls.length, "the dialog_state call");
      await s.settle();
      const view = await s.page.evaluate(() => [document.getElementById("suffix").textContent, document.getElementById("error").textContent, document.activeElement.id]);
      assert.deepEqual(view, [`.${ROOT}`, "", "address"]);
      assert.deepEqual(s.problems, []);
      await s.close();
    }
  });

  test("save and Enter send the input as typed; a second submission waits for the answer", async () => {
    for (const submit of ["click", "Enter"]) {
      let release;
      const s = await dialog({
        answer: (command) => (command === "choose_main_agency" ? new Promise((resolve) => (release = resolve)) : { resolve: null }),
      });
      await s.page.fill("#address", "  Acme-Homes ");
      const send = () => (submit === "click" ? s.page.click("#save", { force: true }) : s.page.press("#address", "Enter"));
      await send();
      await until(() => s.calls("choose_main_agency").length, `the first ${submit}`);
      assert.equal((await s.view()).saving, true);
      await send();
      await s.settle();
      assert.deepEqual(s.calls("choose_main_agency"), [{ address: "  Acme-Homes " }], submit);
      assert.equal(s.page.url(), DIALOG, "the browser's own submission is cancelled");

      release({ resolve: null });
      await s.settle();
      await s.settle();
      const { focus, ...view } = await s.view();
      assert.deepEqual(view, {
        value: "  Acme-Homes ",
        suffix: ".kelvaro.test",
        error: "",
        invalid: false,
        saving: true,
      }, "accepted: the shell closes the window, save stays disabled");
      assert.deepEqual(s.problems, []);
      await s.close();
    }
  });

  test("a refusal shows the shell's text unchanged until the input changes", async () => {
    const s = await dialog({ answer: (command) => (command === "choose_main_agency" ? { reject: REFUSED } : { resolve: null }) });
    await s.page.fill("#address", "acme!");
    await s.page.click("#save");
    await until(async () => (await s.view()).error, "the refusal");
    assert.deepEqual(await s.view(), {
      focus: "address",
      value: "acme!",
      suffix: ".kelvaro.test",
      error: REFUSED,
      invalid: true,
      saving: false,
    });
    assert.equal(await s.page.evaluate(() => document.getElementById("error").getAttribute("role")), "alert");
    await until(
      () => s.page.evaluate(() => getComputedStyle(document.getElementById("box")).borderTopColor === "rgb(186, 26, 26)"),
      "the red border",
    );

    // A key that changes nothing keeps the message; the first change clears it and keeps the text.
    await s.page.keyboard.press("ArrowLeft");
    assert.equal((await s.view()).error, REFUSED);
    await s.page.keyboard.press("Backspace");
    assert.deepEqual(await s.view(), {
      focus: "address",
      value: "acm!",
      suffix: ".kelvaro.test",
      error: "",
      invalid: false,
      saving: false,
    });
    assert.deepEqual(s.problems, []);
    await s.close();
  });

  test("the empty error line keeps one line's room, so a message moves nothing", async () => {
    const s = await dialog({ answer: () => ({ reject: SHORT }) });
    const places = () =>
      s.page.evaluate(() =>
        ["#box", "#error", "#save", "#cancel", "h2"].map((selector) => {
          const box = document.querySelector(selector).getBoundingClientRect();
          return [selector, box.top, box.height];
        }),
      );
    await s.page.evaluate(() => document.fonts.ready);
    const empty = await places();
    await s.page.click("#save");
    await until(async () => (await s.view()).error, "the refusal");
    assert.deepEqual(await places(), empty);
    await s.close();
  });

  test("close, cancel and Escape (also in the input) ask to close the window; failures show nothing", async () => {
    const s = await dialog({ answer: (command) => (command === "window_action" ? { reject: "failed" } : { resolve: null }) });
    await s.page.fill("#address", "acme");
    const cases = [
      ["close button", () => s.page.click("#close")],
      ["cancel button", () => s.page.click("#cancel")],
      ["Escape in the input", () => s.page.press("#address", "Escape")],
      ["Escape on the page", async () => {
        await s.page.evaluate(() => document.activeElement.blur());
        await s.page.keyboard.press("Escape");
      }],
    ];
    for (const [name, act] of cases) {
      const before = s.calls("window_action").length;
      await act();
      await until(() => s.calls("window_action").length > before, name);
      assert.deepEqual(s.calls("window_action").slice(before), [{ action: "close" }], name);
    }
    await s.settle();
    assert.deepEqual(s.calls("choose_main_agency"), []);
    const view = await s.view();
    assert.deepEqual([view.error, view.value], ["", "acme"]);
    assert.deepEqual(s.problems, []);
    await s.close();
  });

  test("a right click shows no menu, in the input too", async () => {
    const s = await dialog();
    await s.page.evaluate(() => {
      window.__menus = [];
      window.addEventListener("contextmenu", (event) => window.__menus.push(event.defaultPrevented));
    });
    for (const selector of ["#address", "h2", "header"]) await s.page.click(selector, { button: "right" });
    assert.deepEqual(await s.page.evaluate(() => window.__menus), [true, true, true]);
    await s.close();
  });

  test("without the page bridge nothing is attached: no focus, the first suffix, no error", async () => {
    const s = await dialog({ bridge: false });
    assert.notEqual(await s.page.evaluate(() => document.activeElement.id), "address");
    await s.page.evaluate(() => {
      window.__menus = [];
      window.addEventListener("contextmenu", (event) => window.__menus.push(event.defaultPrevented));
    });
    await s.page.click("#address", { button: "right" });
    await s.page.keyboard.press("Escape");
    const view = await s.view();
    assert.deepEqual([view.suffix, view.error], [`.${ROOT}`, ""]);
    assert.deepEqual(await s.page.evaluate(() => window.__menus), [false]);
    assert.deepEqual(s.problems, []);
    await s.close();
  });
});
