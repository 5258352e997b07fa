// The title-bar page in Chromium, served as the local origin serves it (its own policy, a fresh
// style nonce), with a recording page bridge, the framework's drag-region script where a test
// needs it, and the clock faked for the notes.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { LOCAL_ORIGIN, NAME, REPO, launchBrowser, openPage, until } from "./harness.mjs";

const TITLEBAR = `${LOCAL_ORIGIN}/titlebar.html`;
const PIN_FIRST = "تعیین بنگاه اصلی";
const PIN_OFF = "تعیین بنگاه اصلی: برنامه همیشه با پنل آن باز می\u200cشود";
const PIN_ON = (agency) => "بنگاه اصلی: ${state.agency} (برای برداشتن بزنید)".replace("${state.agency}", agency);
const GROW = "بزرگ کردن";
const RESTORE = "برگرداندن اندازه";

// The framework's drag-region script, taken from its source and pointed at the test's origin.
function dragRegionScript() {
  const source = readFileSync(join(REPO, "framework", "gtk", "drag_regions.cpp"), "utf8");
  const script = source.match(/kScript = R"JS\(([\s\S]*?)\)JS"/);
  if (!script) throw new Error("drag_regions.cpp has no script");
  const constant = (name) => {
    const match = readFileSync(join(REPO, "framework", "gate.h"), "utf8").match(new RegExp(`${name} = "([^"]*)"`));
    if (!match) throw new Error(`framework/gate.h has no ${name}`);
    return match[1];
  };
  return script[1]
    .replace("@ORIGIN@", `${LOCAL_ORIGIN}/`)
    .replace("@ATTRIBUTE@", constant("kDragRegionAttribute"))
    .replace("@TOGGLE@", constant("kToggleMaximizeCommand"))
    .replace("@DRAG@", constant("kDragCommand"));
}

const STATE = Object.freeze({
  title: "Deals",
  dark: false,
  loading: false,
  maximized: false,
  fullscreen: false,
  focused: true,
  agency: "",
  pinned: false,
});

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

// A title bar on a paused clock. `state` is what frame_state answers with (a function of the call
// gives { resolve } or { reject }, or a promise of one, to hold the answer).
async function titleBar({ state = STATE, answer, bridge = true, drag = false } = {}) {
  const s = await openPage(browser, { shell: null, bridge, clock: 0, viewport: { width: 1100, height: 40 } });
  s.bridge.answer = answer || ((command) => ({ resolve: command === "frame_state" ? state : null }));
  if (drag) await s.context.addInitScript({ content: dragRegionScript() });
  await s.context.addInitScript(() => {
    window.__seenAnimations = new Set();
  });
  await s.page.goto(TITLEBAR);
  s.view = () =>
    s.page.evaluate(() => {
      const $ = (selector) => document.querySelector(selector);
      const bar = $("#bar");
      return {
        title: $("#title").textContent,
        note: $("#title-box").classList.contains("note"),
        dark: document.documentElement.classList.contains("dark"),
        loading: bar.classList.contains("loading"),
        blurred: bar.classList.contains("blurred"),
        pin: $("#pin").classList.contains("on"),
        pinTip: $("#pin").title,
        maxTip: $("#maximize").title,
        shown: ["grow", "shrink", "enter-full", "leave-full"].filter((name) => !$(`svg.${name}`).hasAttribute("hidden")),
      };
    });
  // Pushes a state as the shell does and tells how many pops started with it.
  s.push = (pushed) =>
    s.page.evaluate((pushed) => {
      window.__frame(pushed);
      const pad = document.querySelector("#pin .pad");
      const started = pad.getAnimations().filter((a) => a.animationName === "pop" && !window.__seenAnimations.has(a));
      for (const animation of started) window.__seenAnimations.add(animation);
      return started.length;
    }, pushed);
  s.note = (text) => s.page.evaluate((text) => window.__note(text), text);
  s.commands = () => s.bridge.calls.filter((call) => call.command !== "frame_state").map(({ command, args }) => [command, args]);
  return s;
}

// Waits until the answer to frame_state has been applied.
const shown = (s, title) => until(async () => (await s.view()).title === title, `the title ${title}`);

describe("title bar state", () => {
  test("first look, under the page's own policy", async () => {
    const s = await titleBar({ answer: () => new Promise(() => {}) });
    await until(() => s.bridge.calls.length, "the frame_state request");
    assert.deepEqual(
      s.bridge.calls.map(({ command, args }) => [command, args]),
      [["frame_state", {}]],
    );
    assert.deepEqual(await s.view(), {
      title: NAME,
      note: false,
      dark: false,
      loading: false,
      blurred: false,
      pin: false,
      pinTip: PIN_FIRST,
      maxTip: GROW,
      shown: ["grow", "enter-full"],
    });
    const look = await s.page.evaluate(() => {
      const style = (selector) => getComputedStyle(document.querySelector(selector));
      const left = (selector) => document.querySelector(selector).getBoundingClientRect().left;
      const title = document.getElementById("title-box").getBoundingClientRect();
      return {
        lang: document.documentElement.lang,
        dir: document.documentElement.getAttribute("dir"),
        document: document.title,
        background: style("body").backgroundColor,
        features: style("body").fontFeatureSettings,
        height: style("#bar").height,
        progress: style(".progress").opacity,
        order: ["#pin", "[data-action=home]", "[data-action=reload]", "[data-action=forward]", "[data-action=back]",
          "[data-action=fullscreen]", "[data-action=minimize]", "[data-action=maximize]", "[data-action=close]"]
          .map(left).every((x, i, all) => i === 0 || all[i - 1] < x),
        pinLeft: left("#pin"),
        closeRight: document.querySelector(".close").getBoundingClientRect().right,
        titleMiddle: (title.left + title.right) / 2,
      };
    });
    const { pinLeft, closeRight, titleMiddle, ...rest } = look;
    assert.deepEqual(rest, {
      lang: "fa",
      dir: null,
      document: "نوار عنوان",
      background: "rgb(4, 37, 76)",
      features: '"ss01"',
      height: "40px",
      progress: "0",
      order: true,
    });
    assert.ok(pinLeft >= 6 && pinLeft < 12, "the navigation group sits at the left edge, after the 6px padding");
    assert.equal(closeRight, 1100, "the window group sits at the right edge");
    // The middle column of the grid is centred in the box inside the 6px start padding.
    assert.ok(Math.abs(titleMiddle - (6 + 1100) / 2) < 1, `the title sits in the middle (${titleMiddle})`);
    assert.deepEqual(s.problems, []);
    await s.close();
  });

  test("each member of a push shows on the bar", async () => {
    const s = await titleBar();
    await shown(s, "Deals");
    const base = await s.view();
    const cases = [
      [{ dark: true }, { dark: true }],
      [{ loading: true }, { loading: true }],
      [{ focused: false }, { blurred: true }],
      [{ maximized: true }, { maxTip: RESTORE, shown: ["shrink", "enter-full"] }],
      [{ fullscreen: true }, { shown: ["grow", "leave-full"] }],
      [{ maximized: true, fullscreen: true }, { maxTip: RESTORE, shown: ["shrink", "leave-full"] }],
      [{ pinned: true, agency: "https://acme.kelvaro.com/panel" }, { pin: true, pinTip: PIN_ON("https://acme.kelvaro.com/panel") }],
      [{ title: "دفتر <b>x</b>" }, { title: "دفتر <b>x</b>" }],
      [{ title: "" }, {}],
    ];
    for (const [change, expected] of cases) {
      await s.push({ ...STATE, ...change });
      assert.deepEqual(await s.view(), { ...base, pinTip: PIN_OFF, ...expected }, JSON.stringify(change));
      await s.push(STATE);
      assert.deepEqual(await s.view(), { ...base, pinTip: PIN_OFF }, `back from ${JSON.stringify(change)}`);
    }
    // The night colours reach every place the day ones are used.
    const colours = () =>
      s.page.evaluate(() => {
        const style = (selector) => getComputedStyle(document.querySelector(selector));
        return [style("body").backgroundColor, style("header").backgroundImage, style("header").borderBottomColor,
          style(".divider").backgroundColor];
      });
    assert.deepEqual(await colours(), ["rgb(4, 37, 76)",
      "linear-gradient(90deg, rgb(4, 37, 76) 0%, rgb(11, 58, 112) 50%, rgb(4, 37, 76) 100%)",
      "rgba(143, 184, 238, 0.16)", "rgba(143, 184, 238, 0.16)"]);
    await s.page.evaluate(() => document.documentElement.classList.add("dark"));
    assert.deepEqual(await colours(), ["rgb(5, 15, 30)",
      "linear-gradient(90deg, rgb(5, 15, 30) 0%, rgb(10, 27, 51) 50%, rgb(5, 15, 30) 100%)",
      "rgba(143, 184, 238, 0.12)", "rgba(143, 184, 238, 0.12)"]);
    assert.deepEqual(s.problems, []);
    await s.close();
  });

  test("an empty title keeps the one shown before, at first the product name", async () => {
    const s = await titleBar({ state: { ...STATE, title: "" } });
    await until(() => s.bridge.calls.length, "the frame_state request");
    await s.push({ ...STATE, title: "" });
    assert.equal((await s.view()).title, NAME);
    await s.push({ ...STATE, title: "Deals" });
    await s.push({ ...STATE, title: "" });
    assert.equal((await s.view()).title, "Deals");
    await s.close();
  });

  test("a bar given to a new window starts again: the product name, no note, and its new window's state", async () => {
    let answers = 0;
    const s = await titleBar({
      answer: (command) => ({ resolve: command === "frame_state" ? (++answers === 1 ? STATE : { ...STATE, title: "", dark: true }) : null }),
    });
    await shown(s, "Deals");
    await s.note("ذخیره شد");
    // What the framework tells a kept page it gives to a new web view.
    await s.page.evaluate(() => window.dispatchEvent(new PageTransitionEvent("pageshow", { persisted: true })));
    await until(() => answers === 2, "the second frame_state request");
    await until(async () => (await s.view()).dark, "the new window's state");
    assert.deepEqual([(await s.view()).title, (await s.view()).note], [NAME, false]);
    await s.page.clock.runFor(2600);
    assert.equal((await s.view()).title, NAME);
    // A pageshow of its own first load is no new start.
    await s.page.evaluate(() => window.dispatchEvent(new PageTransitionEvent("pageshow", { persisted: false })));
    assert.equal(answers, 2);
    await s.close();
  });

  test("without the focus the title and the buttons fade to 0.55; a button under the pointer does not", async () => {
    const s = await titleBar({ state: { ...STATE, focused: false } });
    await until(() => s.page.evaluate(() => document.getElementById("bar").classList.contains("blurred")), "the blurred bar");
    const opacity = (selector) => s.page.evaluate((selector) => getComputedStyle(document.querySelector(selector)).opacity, selector);
    for (const selector of ["#title-box", "#pin", "[data-action=home]", "[data-action=close]"]) {
      await until(async () => (await opacity(selector)) === "0.55", `${selector} faded`);
    }
    await s.page.hover("[data-action=minimize]");
    await until(async () => (await opacity("[data-action=minimize]")) === "1", "the hovered button opaque");
    assert.equal(await opacity("[data-action=close]"), "0.55");
    await s.push(STATE);
    await until(async () => (await opacity("#title-box")) === "1", "the title back at 1");
    await s.close();
  });
});

describe("the loading line", () => {
  test("runs only while it shows and while it fades out, moving by its transform alone", async () => {
    const s = await titleBar();
    await shown(s, "Deals");
    // The line's running animations, each as the properties its keyframes change.
    const line = () =>
      s.page.evaluate(() => {
        const timing = new Set(["offset", "computedOffset", "easing", "composite"]);
        return document.getAnimations()
          .filter((a) => a.animationName === "run" && a.playState === "running")
          .map((a) => a.effect.getKeyframes().map((frame) => Object.keys(frame).filter((key) => !timing.has(key)).join()));
      });
    assert.deepEqual(await line(), [], "nothing runs before any load");

    await s.push({ ...STATE, loading: true });
    assert.deepEqual(await line(), [["transform", "transform"]]);

    await s.push(STATE);
    assert.equal((await line()).length, 1, "still running while it fades out");
    await s.page.clock.runFor(249);
    assert.equal((await line()).length, 1);
    await s.page.clock.runFor(1);
    assert.deepEqual(await line(), [], "stopped once invisible");

    // A load that starts again while the line fades keeps it running.
    await s.push({ ...STATE, loading: true });
    await s.push(STATE);
    await s.page.clock.runFor(100);
    await s.push({ ...STATE, loading: true });
    await s.page.clock.runFor(1000);
    assert.equal((await line()).length, 1);
    await s.close();
  });
});

describe("notes", () => {
  test("a note shows for 2600 ms in gold, then the newest title; pushes meanwhile apply at once but for the title", async () => {
    const s = await titleBar();
    await shown(s, "Deals");
    await s.note("ذخیره شد");
    assert.deepEqual([(await s.view()).title, (await s.view()).note], ["ذخیره شد", true]);
    assert.equal(await s.page.evaluate(() => getComputedStyle(document.getElementById("title")).color), "rgb(255, 217, 120)");

    await s.push({ ...STATE, title: "Next", dark: true, pinned: true, agency: "a", maximized: true });
    await s.push({ ...STATE, title: "Newest", dark: true, pinned: true, agency: "a", maximized: true });
    const during = await s.view();
    assert.deepEqual(
      [during.title, during.note, during.dark, during.pin, during.shown],
      ["ذخیره شد", true, true, true, ["shrink", "enter-full"]],
    );
    await s.page.clock.runFor(2599);
    assert.equal((await s.view()).title, "ذخیره شد");
    await s.page.clock.runFor(1);
    assert.deepEqual([(await s.view()).title, (await s.view()).note], ["Newest", false]);
    await s.close();
  });

  test("a second note 1 s later shows for its own full 2600 ms", async () => {
    const s = await titleBar();
    await shown(s, "Deals");
    await s.note("one");
    await s.page.clock.runFor(1000);
    await s.note("two");
    assert.equal((await s.view()).title, "two");
    await s.page.clock.runFor(1600);
    assert.deepEqual([(await s.view()).title, (await s.view()).note], ["two", true], "the first note's timer was cancelled");
    await s.page.clock.runFor(999);
    assert.equal((await s.view()).title, "two");
    await s.page.clock.runFor(1);
    assert.deepEqual([(await s.view()).title, (await s.view()).note], ["Deals", false]);
    await s.close();
  });
});

describe("the star's pop", () => {
  test("no pop before the first answer has settled; afterwards once per turn to pinned", async () => {
    let release;
    const held = new Promise((resolve) => (release = resolve));
    const s = await titleBar({
      answer: (command) => (command === "frame_state" ? held : { resolve: null }),
    });
    await until(() => s.bridge.calls.length, "the frame_state request");
    const pinned = { ...STATE, pinned: true, agency: "https://acme.kelvaro.com/panel" };
    assert.equal(await s.push(pinned), 0, "a push before the answer");
    await s.push(STATE);
    release({ resolve: { ...pinned, title: "Opened" } });
    await shown(s, "Opened");
    assert.equal((await s.view()).pin, true);
    assert.equal(await s.page.evaluate(() => document.getElementById("pin").classList.contains("pop")), false, "the answer itself plays nothing");

    assert.equal(await s.push(pinned), 0, "still pinned");
    assert.equal(await s.push(STATE), 0, "unpinned");
    assert.equal(await s.push(pinned), 1, "pinned again");
    assert.equal(await s.push(pinned), 0, "a repeated push");
    assert.equal(await s.push(STATE), 0);
    assert.equal(await s.push(pinned), 1, "the class still there, the pop restarts");
    assert.deepEqual(s.problems, []);
    await s.close();
  });

  test("a rejected first answer leaves the first look and still lets the pop play", async () => {
    const s = await titleBar({ answer: () => ({ reject: "not allowed" }) });
    await until(() => s.bridge.calls.length, "the frame_state request");
    assert.deepEqual((await s.view()).pinTip, PIN_FIRST);
    assert.equal((await s.view()).title, NAME);
    const pinned = { ...STATE, pinned: true, agency: "x" };
    await until(async () => {
      await s.push(STATE);
      return (await s.push(pinned)) === 1;
    }, "a pop after the rejection");
    assert.deepEqual(s.problems, []);
    await s.close();
  });

  test("with reduced motion the star turns on without the animation", async () => {
    const s = await titleBar();
    await s.page.emulateMedia({ reducedMotion: "reduce" });
    await shown(s, "Deals");
    assert.equal(await s.push({ ...STATE, pinned: true, agency: "x" }), 0);
    assert.equal((await s.view()).pin, true);
    await s.close();
  });
});

describe("buttons, keys and presses", () => {
  test("each button sends its command with exact arguments, and a rejection shows nothing", async () => {
    const s = await titleBar({
      answer: (command) => (command === "frame_state" ? { resolve: STATE } : { reject: "refused" }),
    });
    await shown(s, "Deals");
    const cases = [
      ["#pin", ["toggle_pin", {}]],
      ["[data-action=home]", ["window_action", { action: "home" }]],
      ["[data-action=reload]", ["window_action", { action: "reload" }]],
      ["[data-action=forward]", ["window_action", { action: "forward" }]],
      ["[data-action=back]", ["window_action", { action: "back" }]],
      ["[data-action=fullscreen]", ["toggle_fullscreen", {}]],
      ["[data-action=minimize]", ["window_action", { action: "minimize" }]],
      ["[data-action=maximize]", ["window_action", { action: "maximize" }]],
      ["[data-action=close]", ["window_action", { action: "close" }]],
    ];
    for (const [selector, call] of cases) {
      const before = s.commands().length;
      await s.page.click(selector);
      await until(() => s.commands().length > before, selector);
      assert.deepEqual(s.commands().slice(before), [call], selector);
    }
    await s.settle();
    const view = await s.view();
    assert.deepEqual([view.title, view.note], ["Deals", false]);
    assert.deepEqual(s.problems, []);
    await s.close();
  });

  test("F11 is cancelled and toggles fullscreen; the tooltips' other keys do nothing", async () => {
    const s = await titleBar();
    await shown(s, "Deals");
    await s.page.evaluate(() => {
      window.__keys = [];
      window.addEventListener("keydown", (event) => window.__keys.push([event.key, event.defaultPrevented]));
    });
    for (const key of ["F5", "Alt+Home", "Alt+ArrowLeft", "Alt+ArrowRight", "Escape", "F11"]) await s.page.keyboard.press(key);
    await until(() => s.commands().length, "the fullscreen call");
    await s.settle();
    assert.deepEqual(s.commands(), [["toggle_fullscreen", {}]]);
    const keys = await s.page.evaluate(() => window.__keys);
    assert.deepEqual(keys.filter(([, prevented]) => prevented), [["F11", true]]);
    await s.close();
  });

  test("a right click shows no menu, on the title and on a button", async () => {
    const s = await titleBar();
    await s.page.evaluate(() => {
      window.__menus = [];
      window.addEventListener("contextmenu", (event) => window.__menus.push(event.defaultPrevented));
    });
    await s.page.click("#title-box", { button: "right" });
    await s.page.click("[data-action=home]", { button: "right" });
    assert.deepEqual(await s.page.evaluate(() => window.__menus), [true, true]);
    await s.close();
  });

  test("drag regions: the bar, the navigation group, the dividers and the title block, never a button", async () => {
    const s = await titleBar({ drag: true });
    await shown(s, "Deals");
    const marked = await s.page.evaluate(() =>
      [...document.querySelectorAll("[data-window-drag]")].map((element) => [
        element.id || element.className,
        element.getAttribute("data-window-drag"),
      ]),
    );
    assert.deepEqual(marked, [
      ["bar", ""],
      ["group nav", ""],
      ["divider", ""],
      ["title-box", ""],
      ["divider", ""],
    ]);

    const press = async (selector, { twice = false, dx = 0 } = {}) => {
      const box = await s.page.locator(selector).boundingBox();
      const [x, y] = [box.x + box.width / 2, box.y + box.height / 2];
      const before = s.bridge.calls.length;
      if (twice) {
        await s.page.mouse.dblclick(x, y);
      } else {
        await s.page.mouse.move(x, y);
        await s.page.mouse.down();
        await s.page.mouse.move(x + dx, y + 3);
        await s.page.mouse.up();
      }
      await s.settle();
      await s.settle();
      return s.bridge.calls.slice(before).map(({ command }) => command);
    };
    assert.deepEqual(await press("#title", { twice: true }), ["window:toggle_maximize"], "double press on the title text");
    assert.deepEqual(await press("#title-box img", { dx: 20 }), ["window:drag"], "press on the mark and move");
    assert.deepEqual(await press(".nav .divider", { dx: 20 }), ["window:drag"], "press on a divider and move");
    assert.deepEqual(await press("[data-action=minimize]", { dx: 3 }), ["window_action"], "press on a button and move");
    assert.deepEqual(await press("[data-action=reload]", { twice: true }), ["window_action", "window_action"]);
    await s.close();
  });

  test("without the page bridge the bar still shows what the shell pushes", async () => {
    const s = await titleBar({ bridge: false });
    await s.push({ ...STATE, title: "Deals", dark: true });
    await s.note("n");
    await s.page.click("[data-action=close]");
    await s.page.keyboard.press("F11");
    const view = await s.view();
    assert.deepEqual([view.title, view.dark], ["n", true]);
    await s.page.clock.runFor(2600);
    assert.equal((await s.view()).title, "Deals");
    assert.deepEqual(s.problems, []);
    await s.close();
  });
});
