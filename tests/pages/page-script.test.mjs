// The injected page script in Chromium: what each kind of page gets, the sign-in redirect, the
// page-state reports (with the faked clock), the keys and the way-back button.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import {
  LOCAL_HOST,
  LOCAL_ORIGIN,
  NAME,
  REPO,
  SHELL,
  closedShadowButtons,
  html,
  launchBrowser,
  openPage,
  pageScript,
  until,
} from "./harness.mjs";

const BACK = "بازگشت به";
const HOME = SHELL.home;

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

// A page web view with the page script, where every http(s) address is a small fixture page
// unless a test serves it otherwise, and where each key press is recorded after all handlers.
async function session(options = {}) {
  const s = await openPage(browser, { shell: SHELL, ...options });
  s.site.handle((url) => (/^https?:/.test(url) ? html(`<p>${url}</p>`) : undefined));
  s.keys = [];
  await s.context.exposeBinding("__keySeen__", (_source, key, prevented) => s.keys.push({ key, prevented }));
  await s.context.addInitScript(() => {
    window.addEventListener("keydown", (event) => window.__keySeen__(event.key, event.defaultPrevented));
  });
  // Presses a combination and tells whether the key itself (not its modifiers) was taken.
  s.press = async (combo) => {
    const key = combo.split("+").pop();
    const seen = s.keys.length;
    await s.page.keyboard.press(combo);
    const pressed = await until(() => s.keys.slice(seen).find((k) => k.key === key), `the key ${combo}`);
    return pressed.prevented;
  };
  s.callsOf = (command) => s.bridge.calls.filter((call) => call.command === command);
  s.historyLength = () => s.page.evaluate(() => history.length);
  return s;
}

const bell = (count) =>
  `<div data-slot="notification-bell"><span data-slot="live-badge" data-count="${count}"></span></div>`;

describe("what each kind of page gets", () => {
  // alt: Alt+Home handled; f11: F11 handled; reports: page_state sent; button: way-back shown.
  const none = { alt: false, f11: false, reports: false, button: false };
  const own = { alt: true, f11: true, reports: true, button: false };
  const gateway = { alt: true, f11: false, reports: false, button: false };
  const foreign = { alt: true, f11: false, reports: false, button: true };
  const KINDS = [
    { name: "about:blank", url: "about:blank", ...none },
    { name: "a data: document", url: "data:text/html,<p>data</p>", ...none },
    { name: "the local origin", url: `${LOCAL_ORIGIN}/probe.html`, ...none },
    {
      name: "the local origin when it is also the root host",
      url: `${LOCAL_ORIGIN}/probe.html`,
      shell: { ...SHELL, root: LOCAL_HOST },
      ...none,
    },
    { name: "the root host", url: "https://kelvaro.com/panel", ...own },
    { name: "a subdomain of the root host over http", url: "http://acme.kelvaro.com/panel", ...own },
    { name: "a payment gateway", url: "https://pay.sepanta-gateway.ir/checkout", ...gateway },
    { name: "a subdomain of a gateway", url: "https://www.card.sepanta-network.ir/", ...gateway },
    { name: "a foreign site", url: "https://example.org/", ...foreign },
    { name: "a host that only ends in the root host's text", url: "https://notkelvaro.com/", ...foreign },
    { name: "a host that starts with the root host", url: "https://kelvaro.com.example.org/", ...foreign },
    { name: "a host that only ends in a gateway's text", url: "https://xpay.sepanta-gateway.ir/", ...foreign },
  ];

  for (const kind of KINDS) {
    test(kind.name, async () => {
      const shell = kind.shell || SHELL;
      const s = await session({ shell });
      s.site.serve(`${LOCAL_ORIGIN}/probe.html`, html("<p>local</p>"));
      await s.page.goto(kind.url);

      const global = await s.page.evaluate(() => ({
        value: window.__KELVARO_SHELL__,
        frozen: Object.isFrozen(window.__KELVARO_SHELL__),
      }));
      assert.deepEqual(global, { value: shell, frozen: true });

      await s.settle();
      assert.deepEqual(
        s.callsOf("page_state").map((call) => call.args),
        kind.reports ? [{ dark: false, unread: null }] : [],
      );
      assert.equal((await closedShadowButtons(s.page)).length, kind.button ? 1 : 0);

      assert.equal(await s.press("F11"), kind.f11, "F11 handled");
      await s.settle();
      assert.equal(s.callsOf("toggle_fullscreen").length, kind.f11 ? 1 : 0);
      assert.equal(await s.press("Home"), false, "Home alone is the page's");

      const before = s.page.url();
      assert.equal(await s.press("Alt+Home"), kind.alt, "Alt+Home handled");
      if (kind.alt) await s.page.waitForURL(HOME);
      else assert.equal(s.page.url(), before);
      assert.deepEqual(s.problems, []);
      await s.close();
    });
  }
});

describe("the global and the button are out of the page's reach", () => {
  test("the page can read the global but not replace, delete or change it", async () => {
    const s = await session();
    await s.page.goto("https://example.org/");
    const result = await s.page.evaluate(() => {
      "use strict";
      const throws = (change) => {
        try {
          change();
          return false;
        } catch (error) {
          return error instanceof TypeError;
        }
      };
      const { value, ...descriptor } = Object.getOwnPropertyDescriptor(window, "__KELVARO_SHELL__");
      return {
        descriptor,
        listed: Object.keys(window).includes("__KELVARO_SHELL__"),
        assign: throws(() => {
          window.__KELVARO_SHELL__ = {};
        }),
        remove: throws(() => delete window.__KELVARO_SHELL__),
        redefine: throws(() => Object.defineProperty(window, "__KELVARO_SHELL__", { value: {} })),
        member: throws(() => {
          value.home = "https://evil.example/";
        }),
        gatewaysFrozen: Object.isFrozen(value.gateways),
        home: window.__KELVARO_SHELL__.home,
      };
    });
    assert.deepEqual(result, {
      descriptor: { writable: false, enumerable: false, configurable: false },
      listed: false,
      assign: true,
      remove: true,
      redefine: true,
      member: true,
      gatewaysFrozen: false,
      home: HOME,
    });
    await s.close();
  });

  test("the way-back button lies in a closed shadow root", async () => {
    const s = await session();
    await s.page.goto("https://example.org/");
    const seen = await s.page.evaluate(() => ({
      buttons: document.querySelectorAll("button").length,
      shadowRoot: document.body.lastElementChild.shadowRoot,
    }));
    assert.deepEqual(seen, { buttons: 0, shadowRoot: null });
    assert.equal((await closedShadowButtons(s.page)).length, 1);
    await s.close();
  });
});

test("a second run in the same document changes nothing", async () => {
  const s = await session();
  const again = pageScript({ ...SHELL, home: "https://kelvaro.com/second", root: "example.org" });
  for (const url of ["https://example.org/", "https://acme.kelvaro.com/panel"]) {
    await s.page.goto(url);
    await s.settle();
    const calls = s.bridge.calls.length;
    await s.page.evaluate((text) => (0, eval)(text), again);
    await s.settle();
    assert.equal(s.bridge.calls.length, calls, `no new report on ${url}`);
    assert.equal(await s.page.evaluate(() => window.__KELVARO_SHELL__.home), HOME);
    assert.equal((await closedShadowButtons(s.page)).length, url.includes("example.org") ? 1 : 0);
    await s.press("Alt+Home");
    await s.page.waitForURL(HOME);
  }
  await s.close();
});

describe("sign-in redirect", () => {
  // [address, where the document ends up, session options]
  const CASES = [
    ["https://kelvaro.com/login?next=x#part", "https://kelvaro.com/login/app?next=x"],
    ["https://kelvaro.com/login?next=x", "https://kelvaro.com/login/app?next=x", { bridge: false }],
    ["https://kelvaro.com/login/?next=x", "https://kelvaro.com/login/app?next=x"],
    ["http://kelvaro.com/login", "http://kelvaro.com/login/app"],
    ["https://kelvaro.com/login//", null],
    ["https://kelvaro.com/Login", null],
    ["https://kelvaro.com/login/app?next=x", null],
    ["https://acme.kelvaro.com/login", null],
  ];
  for (const [url, to, options] of CASES) {
    const bare = options ? " without the page bridge" : "";
    test(`${url}${bare} ${to ? "goes to " + to : "stays"}`, async () => {
      const s = await session(options);
      await s.page.goto("https://example.org/first");
      const entries = await s.historyLength();
      await s.page.goto(url).catch(() => {});
      if (to) {
        await s.page.waitForURL(to);
        await s.settle();
        assert.equal(await s.historyLength(), entries + 1, "the sign-in page's entry is replaced");
        assert.deepEqual(
          s.bridge.calls.filter((call) => call.href === url),
          [],
          "the redirected document sends no report",
        );
      } else {
        await until(() => s.callsOf("page_state").length, "the first report");
        assert.equal(s.page.url(), url);
      }
      await s.close();
    });
  }

  test("a client-side route to /login is redirected 250 ms after the next change", async () => {
    const s = await session({ clock: 1000 });
    await s.page.goto("https://kelvaro.com/panel");
    await until(() => s.callsOf("page_state").length, "the first report");
    await s.page.evaluate(() => history.pushState(null, "", "/login?next=y"));
    await s.page.clock.runFor(1000);
    assert.equal(s.page.url(), "https://kelvaro.com/login?next=y", "no change, no redirect");
    await s.page.evaluate(() => document.body.append(document.createElement("div")));
    await s.page.clock.runFor(249);
    assert.equal(s.page.url(), "https://kelvaro.com/login?next=y");
    await s.page.clock.runFor(1);
    await s.page.waitForURL("https://kelvaro.com/login/app?next=y");
    await s.settle();
    assert.deepEqual(
      s.bridge.calls.filter((call) => call.href.includes("/login?")),
      [],
      "the redirect sends no report",
    );
    await s.close();
  });
});

describe("page-state reports", () => {
  // [case, body, unread]
  const BELLS = [
    ["no bell", "<p>none</p>", null],
    ["two bells give the larger count", bell(3) + bell(7), 7],
    ["a bell without a badge", '<div data-slot="notification-bell"></div>', 0],
    ["a badge without a count", '<div data-slot="notification-bell"><b data-slot="live-badge"></b></div>', 0],
    ["an empty count", bell(""), 0],
    ["a count of letters", bell("abc"), 0],
    ["a negative count", bell("-4"), 0],
    [
      "only a bell's first badge counts",
      '<div data-slot="notification-bell"><p><b data-slot="live-badge" data-count="2"></b></p>' +
        '<b data-slot="live-badge" data-count="9"></b></div>',
      2,
    ],
    ["a badge outside any bell", '<b data-slot="live-badge" data-count="5"></b>', null],
    ["a fractional count is passed on as it is", bell("2.5"), 2.5],
  ];

  test("the unread count of the first report", async () => {
    const s = await session();
    for (const [name, body, unread] of BELLS) {
      const url = `https://acme.kelvaro.com/panel/${encodeURIComponent(name)}`;
      s.site.serve(url, html(body));
      await s.page.goto(url);
      const call = await until(() => s.bridge.calls.find((c) => c.href === url), name);
      assert.equal(JSON.stringify(call.args), JSON.stringify({ dark: false, unread }), name);
    }
    await s.close();
  });

  test("the class dark on the root element sets dark", async () => {
    const s = await session();
    s.site.serve(
      "https://kelvaro.com/dark",
      `<!doctype html><html class="theme dark"><body>${bell(4)}</body></html>`,
    );
    await s.page.goto("https://kelvaro.com/dark");
    await until(() => s.bridge.calls.length, "the first report");
    assert.equal(JSON.stringify(s.bridge.calls[0].args), '{"dark":true,"unread":4}');
    await s.close();
  });

  test("a burst of changes gives one report 250 ms after its first change", async () => {
    const s = await session({ clock: 1000 });
    s.site.serve(
      "https://acme.kelvaro.com/panel",
      html(
        '<div data-slot="notification-bell"><b id="badge" data-slot="live-badge" data-count="0">0</b></div>' +
          '<div data-slot="notification-bell"><i id="late" data-count="40"></i></div>',
      ),
    );
    await s.page.goto("https://acme.kelvaro.com/panel");
    await until(() => s.bridge.calls.length, "the first report");
    assert.deepEqual(s.bridge.calls[0], {
      command: "page_state",
      args: { dark: false, unread: 0 },
      at: 1000,
      href: "https://acme.kelvaro.com/panel",
    });

    const change = (script, arg) => s.page.evaluate(script, arg);
    const reports = async () => {
      await s.settle();
      return s.callsOf("page_state").map(({ args, at }) => ({ ...args, at }));
    };

    // Ten changes within 100 ms, starting at 1000.
    for (let count = 1; count <= 10; count += 1) {
      await change((n) => document.getElementById("badge").setAttribute("data-count", String(n)), count);
      await s.page.clock.runFor(10);
    }
    await s.page.clock.runFor(149);
    assert.equal((await reports()).length, 1, "nothing before 250 ms");
    await s.page.clock.runFor(1);
    await until(() => s.bridge.calls.length === 2, "the burst's report");
    assert.deepEqual((await reports())[1], { dark: false, unread: 10, at: 1250 });

    // A class change that moves neither the dark flag nor the count costs no call.
    await change(() => document.documentElement.classList.add("busy"));
    await s.page.clock.runFor(1000);
    assert.equal((await reports()).length, 2);

    // Unwatched changes arm nothing: another attribute and text. The state they leave behind
    // is reported at the next watched change.
    await change(() => document.getElementById("late").setAttribute("data-slot", "live-badge"));
    await change(() => {
      document.getElementById("badge").firstChild.data = "11";
    });
    await s.page.clock.runFor(1000);
    assert.equal((await reports()).length, 2, "unwatched changes send nothing");
    await change(() => document.documentElement.classList.add("dark"));
    await s.page.clock.runFor(250);
    await until(() => s.bridge.calls.length === 3, "the next report");
    assert.deepEqual((await reports())[2], { dark: true, unread: 40, at: 3500 });
    await s.close();
  });

  test("a refused report is dropped quietly and not sent again until the state changes", async () => {
    const s = await session({ clock: 1000 });
    s.bridge.answer = () => ({ reject: "not allowed here" });
    s.site.serve("https://kelvaro.com/panel", html(`<div id="b">${bell(1)}</div>`));
    await s.page.goto("https://kelvaro.com/panel");
    await until(() => s.bridge.calls.length, "the first report");
    await s.page.evaluate(() => document.getElementById("b").append(document.createElement("hr")));
    await s.page.clock.runFor(250);
    await s.settle();
    assert.equal(s.bridge.calls.length, 1);
    await s.page.evaluate(() => document.querySelector("[data-count]").setAttribute("data-count", "2"));
    await s.page.clock.runFor(250);
    await until(() => s.bridge.calls.length === 2, "the changed report");
    assert.deepEqual(s.bridge.calls[1].args, { dark: false, unread: 2 });
    assert.deepEqual(s.problems, []);
    await s.close();
  });
});

describe("keys", () => {
  // [page, combination]
  const HOMEWARD = [
    ["https://example.org/", "Alt+Home"],
    ["https://pay.sepanta-gateway.ir/", "Alt+Home"],
    ["https://acme.kelvaro.com/panel", "Alt+Home"],
    ["https://acme.kelvaro.com/panel", "Control+Alt+Home"],
  ];
  for (const [url, combo] of HOMEWARD) {
    test(`${combo} on ${url} goes home with a new history entry`, async () => {
      const s = await session();
      // The page's own handlers come later and cannot hide the key from the script.
      s.site.serve(
        url,
        html("<script>addEventListener('keydown', (e) => e.stopImmediatePropagation(), true)</script>"),
      );
      await s.page.goto(url);
      const entries = await s.historyLength();
      await s.page.keyboard.press(combo);
      await s.page.waitForURL(HOME);
      assert.equal(await s.historyLength(), entries + 1);
      await s.close();
    });
  }

  test("Alt+F11 on the platform's page toggles full screen with no arguments", async () => {
    const s = await session();
    await s.page.goto("https://kelvaro.com/panel");
    assert.equal(await s.press("Alt+F11"), true);
    await until(() => s.callsOf("toggle_fullscreen").length, "toggle_fullscreen");
    assert.deepEqual(s.callsOf("toggle_fullscreen")[0].args, {});
    await s.close();
  });

  test("a keydown that is no keyboard event, dispatched by the page, is left alone", async () => {
    const s = await session();
    for (const url of ["https://kelvaro.com/panel", "https://example.org/"]) {
      await s.page.goto(url);
      await s.page.evaluate(() => window.dispatchEvent(new Event("keydown")));
      await s.settle();
    }
    assert.deepEqual(s.problems, []);
    await s.close();
  });

  test("without the page bridge F11 is still taken and nothing fails", async () => {
    const s = await session({ bridge: false });
    await s.page.goto("https://kelvaro.com/panel");
    assert.equal(await s.press("F11"), true);
    await s.settle();
    assert.deepEqual(s.problems, []);
    await s.close();
  });

  test("a refused toggle_fullscreen is dropped quietly", async () => {
    const s = await session();
    s.bridge.answer = (command) => (command === "toggle_fullscreen" ? { reject: "no" } : { resolve: null });
    await s.page.goto("https://kelvaro.com/panel");
    await s.press("F11");
    await until(() => s.callsOf("toggle_fullscreen").length, "toggle_fullscreen");
    await s.settle();
    assert.deepEqual(s.problems, []);
    await s.close();
  });
});

describe("way-back button", () => {
  test("one button at the bottom centre, named after the product, letting other clicks through", async () => {
    const s = await session({ shell: { ...SHELL, name: `${NAME} آزمایشی` } });
    s.site.serve(
      "https://example.org/",
      html(
        '<button id="under" style="position:fixed;left:0;right:0;bottom:0;height:120px">page</button>' +
          "<script>document.getElementById('under').onclick = () => (window.clicked = true)</script>",
      ),
    );
    await s.page.goto("https://example.org/");
    const buttons = await closedShadowButtons(s.page);
    assert.equal(buttons.length, 1);
    const [button] = buttons;
    assert.equal(button.text, `${BACK} ${NAME} آزمایشی`);
    assert.equal(button.attrs.type, "button");
    assert.ok(Math.abs((button.box.left + button.box.right) / 2 - 400) <= 1, "centred");
    assert.equal(button.box.bottom, 600 - 16);
    assert.deepEqual(
      ["background-color", "color", "direction", "border-top-left-radius", "min-height", "font-weight", "pointer-events"].map(
        (name) => button.style[name],
      ),
      ["rgb(4, 37, 76)", "rgb(255, 255, 255)", "rtl", "999px", "44px", "600", "auto"],
    );
    const strip = await s.page.evaluate(() => {
      const style = getComputedStyle(document.body.lastElementChild);
      return [style.position, style.zIndex, style.pointerEvents, style.left, style.right];
    });
    assert.deepEqual(strip, ["fixed", "2147483647", "none", "0px", "0px"]);

    await s.page.mouse.click(20, 570);
    assert.equal(await s.page.evaluate(() => window.clicked), true, "the strip lets clicks through");
    await s.close();
  });

  // [head, buttons]
  const MANIFESTS = [
    ['<link rel="manifest" href="/app.webmanifest">', 0],
    ['<link rel="manifest" href="https://cdn.example.org/a/app.webmanifest?v=3">', 0],
    ['<link rel="manifest" href="/site.webmanifest">', 1],
    ['<link rel="stylesheet" href="/app.webmanifest">', 1],
  ];
  test("a page that links the panel manifest gets no button", async () => {
    const s = await session();
    for (const [head, count] of MANIFESTS) {
      const url = `https://agency-site.example/${encodeURIComponent(head)}`;
      s.site.serve(url, html("<p>agency</p>", head));
      await s.page.goto(url);
      assert.equal((await closedShadowButtons(s.page)).length, count, head);
    }
    await s.close();
  });

  async function clickBack(s) {
    const [button] = await closedShadowButtons(s.page);
    await s.page.mouse.click((button.box.left + button.box.right) / 2, (button.box.top + button.box.bottom) / 2);
  }

  test("with one history entry the click goes home", async () => {
    const s = await session();
    await s.page.evaluate(() => location.replace("https://example.org/only"));
    await s.page.waitForURL("https://example.org/only");
    await s.page.waitForLoadState();
    assert.equal(await s.historyLength(), 1);
    await clickBack(s);
    await s.page.waitForURL(HOME);
    assert.equal(await s.historyLength(), 2);
    await s.close();
  });

  test("with more history entries the click goes back one", async () => {
    const s = await session();
    await s.page.goto("https://acme.kelvaro.com/panel");
    await s.page.goto("https://example.org/away");
    await clickBack(s);
    await s.page.waitForURL("https://acme.kelvaro.com/panel");
    await s.close();
  });
});

describe("the way-back button on a site that guards itself", () => {
  // The site's own script (shared with the tests on WebKitGTK) reports through the title what it
  // reached of the button and where the button takes the pointer.
  const FOREIGN_SCRIPT = readFileSync(join(REPO, "tests", "pages", "fixtures", "foreign-page.js"), "utf8");
  const STRICT_POLICY = "default-src 'self'; script-src 'self' 'unsafe-inline'; style-src 'self'";
  const strictPage = () => ({
    status: 200,
    headers: { "content-type": "text/html; charset=utf-8", "content-security-policy": STRICT_POLICY },
    body: html("<p>foreign</p>", `<script>${FOREIGN_SCRIPT}</script>`),
  });

  // [case, address]
  const SITES = [
    ["a policy that forbids inline styles", "https://strict.example/"],
    ["a page that replaced the DOM's functions before the button was built", "https://strict.example/?take-over"],
  ];
  for (const [name, url] of SITES) {
    test(`under ${name} the button keeps its text, its look and its click`, async () => {
      const s = await session();
      s.site.serve(url, strictPage());
      // One history entry, so the button's click goes home.
      await s.page.evaluate((address) => location.replace(address), url);
      await s.page.waitForURL(url);
      await s.page.waitForFunction(() => document.title.startsWith("{"));
      const seen = JSON.parse(await s.page.title());
      assert.deepEqual(seen.reached, [], "the page reached none of the button");
      assert.equal(seen.through, true, "the strip beside the button lets the pointer through");
      assert.ok(seen.box, "the button takes the pointer");

      const [button] = await closedShadowButtons(s.page);
      assert.equal(button.text, `${BACK} ${NAME}`);
      assert.deepEqual(
        ["background-color", "color", "border-top-left-radius", "min-height", "pointer-events"].map((p) => button.style[p]),
        ["rgb(4, 37, 76)", "rgb(255, 255, 255)", "999px", "44px", "auto"],
      );
      const [left, top, right, bottom] = seen.box;
      await s.page.mouse.click((left + right) / 2, (top + bottom) / 2);
      await s.page.waitForURL(HOME);
      assert.deepEqual(s.problems, []);
      await s.close();
    });
  }
});
