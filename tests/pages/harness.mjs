// Shared harness of the page tests: Debian's Chromium driven by playwright-core, every request
// answered by a routing table inside the test (no network), the local pages served the way the
// framework serves them (nonce and script hashes in a Content-Security-Policy header), a stub
// page bridge that records calls, and the shell's page script made from its template.
import { createHash, randomBytes } from "node:crypto";
import { existsSync, readFileSync } from "node:fs";
import { dirname, extname, join } from "node:path";
import { fileURLToPath } from "node:url";

export const REPO = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
export const PAGES_DIR = join(REPO, "pages");
export const CHROMIUM = process.env.KELVARO_CHROMIUM || "/usr/bin/chromium";

// Missing tools make the suite fail, never skip.
let chromium;
try {
  ({ chromium } = await import("playwright-core"));
} catch (error) {
  throw new Error(`playwright-core is missing (run scripts/deps): ${error.message}`);
}
if (!existsSync(CHROMIUM)) throw new Error(`Chromium is missing at ${CHROMIUM} (run scripts/deps)`);

// The program's identity as config/identity.h holds it, so tests and program cannot drift apart.
export function readIdentity() {
  const text = readFileSync(join(REPO, "config", "identity.h"), "utf8");
  const constant = (name) => {
    const match = text.match(new RegExp(`\\b${name}\\s*=\\s*"([^"]*)"`));
    if (!match) throw new Error(`config/identity.h has no ${name}`);
    return match[1];
  };
  const gateways = text.match(/\bkPaymentGateways\s*=\s*\{([^}]*)\}/);
  if (!gateways) throw new Error("config/identity.h has no kPaymentGateways");
  return {
    rootHost: constant("kRootHost"),
    defaultOrigin: constant("kDefaultOrigin"),
    version: constant("kVersion"),
    gateways: [...gateways[1].matchAll(/"([^"]*)"/g)].map((m) => m[1]),
  };
}

export const IDENTITY = readIdentity();
export const ROOT = IDENTITY.rootHost;
export const NAME = "کلوارو";

// The local origin of the framework: a custom scheme there, an http host of the same name here.
export const LOCAL_HOST = "local";
export const LOCAL_ORIGIN = `http://${LOCAL_HOST}`;

// The ShellInfo of a main window without any stored agency.
export const SHELL = Object.freeze({
  gateways: [...IDENTITY.gateways],
  home: `${IDENTITY.defaultOrigin}/login/app`,
  name: NAME,
  root: ROOT,
  start: `${IDENTITY.defaultOrigin}/login/app`,
  version: IDENTITY.version,
});

// Compact JSON with members in the byte order of their keys, as the shell writes ShellInfo.
export function compactJson(value) {
  if (Array.isArray(value)) return `[${value.map(compactJson).join(",")}]`;
  if (value && typeof value === "object") {
    const keys = Object.keys(value).sort((a, b) => Buffer.compare(Buffer.from(a), Buffer.from(b)));
    return `{${keys.map((k) => `${JSON.stringify(k)}:${compactJson(value[k])}`).join(",")}}`;
  }
  return JSON.stringify(value);
}

export const PAGE_SCRIPT_TEMPLATE = readFileSync(join(PAGES_DIR, "page-script.js"), "utf8");

// The page script for a window, made exactly as the shell makes it: every placeholder replaced
// in one pass.
export function pageScript(shell = SHELL) {
  return PAGE_SCRIPT_TEMPLATE.split("__SHELL__").join(compactJson(shell));
}

// The inline scripts of a stored page: the exact text between the tags of each <script> without
// attributes.
export function inlineScripts(html) {
  return [...html.matchAll(/<script>([\s\S]*?)<\/script>/g)].map((m) => m[1]);
}

export function scriptHashSource(text) {
  return `'sha256-${createHash("sha256").update(text, "utf8").digest("base64")}'`;
}

// A stored local page as one response of the framework: a fresh style nonce in place of the
// placeholder, the page's script hashes and the nonce in its policy.
export function localPageResponse(html) {
  const nonce = randomBytes(16).toString("hex");
  const hashes = inlineScripts(html).map(scriptHashSource).join(" ");
  const csp =
    "default-src 'self'; " +
    `script-src 'self' 'unsafe-inline' ${hashes}; ` +
    `style-src 'self' 'unsafe-inline' 'nonce-${nonce}'; ` +
    "img-src 'self' data:; font-src 'self'; connect-src 'self' https: http:; frame-ancestors 'none'";
  return {
    status: 200,
    headers: { "content-type": "text/html; charset=utf-8", "content-security-policy": csp },
    body: html.split("__STYLE_NONCE__").join(nonce),
  };
}

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".svg": "image/svg+xml",
  ".woff2": "font/woff2",
  ".js": "text/javascript; charset=utf-8",
};

// The files of the local origin: the pages folder, and the font from the npm package.
function localFile(path) {
  const name = decodeURIComponent(path.replace(/^\//, ""));
  if (name === "Vazirmatn-Variable.woff2") {
    return join(REPO, "node_modules", "vazirmatn", "fonts", "webfonts", "Vazirmatn[wght].woff2");
  }
  if (!/^[a-z0-9-]+\.(html|svg)$/.test(name)) return null;
  return join(PAGES_DIR, name);
}

function localResponse(url) {
  const file = localFile(new URL(url).pathname);
  if (!file || !existsSync(file)) return { status: 404, headers: { "content-type": "text/plain" }, body: "" };
  const ext = extname(file);
  if (ext === ".html") return localPageResponse(readFileSync(file, "utf8"));
  return { status: 200, headers: { "content-type": TYPES[ext] }, body: readFileSync(file) };
}

export const html = (body, head = "") =>
  `<!doctype html><html><head><meta charset="utf-8">${head}</head><body>${body}</body></html>`;

export async function launchBrowser() {
  return chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: [
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
}

// Waits, in real time, until `check` gives a truthy value; for events that cross processes.
export async function until(check, what = "condition", timeout = 5000) {
  const end = Date.now() + timeout;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
}

/**
 * Opens a fresh context and page.
 *   shell: a ShellInfo object to inject the page script with it (top frame only), or null.
 *   bridge: false to leave the page without the page bridge.
 *   clock: a time in ms to install the faked clock paused at that time (timers run only through
 *          page.clock.runFor / fastForward), or null for the real clock.
 *   viewport: the page's viewport.
 * Returns a session: { page, context, site, bridge, problems, settle(), close() }.
 *   site.serve(url, response | html text | (request) => response) answers one exact URL;
 *   site.handle((url, request) => response | undefined) answers by rule, the first answer wins;
 *   a response is { status, headers, body } or { abort: errorCode }, or a Promise of one (which
 *   may stay pending to hold a request). Local pages at LOCAL_ORIGIN are served from pages/
 *   (an exact URL given to serve still wins).
 *   Every other request is refused as unreachable. site.requests lists the requested URLs.
 *   bridge.calls lists { command, args, at (page clock), href }; bridge.answer(command, args)
 *   gives { resolve: value } or { reject: text } (default: resolve null).
 *   problems lists uncaught page errors and console errors other than failed loads (a refused
 *   policy or an unhandled rejection shows here).
 */
export async function openPage(browser, { shell = null, bridge = true, clock = null, viewport } = {}) {
  const context = await browser.newContext({ viewport: viewport || { width: 800, height: 600 } });
  const rules = [];
  const exact = new Map();
  const site = {
    requests: [],
    serve(url, response) {
      exact.set(url, response);
    },
    handle(rule) {
      rules.push(rule);
    },
  };

  await context.route("**/*", async (route) => {
    const request = route.request();
    const url = request.url();
    if (url.startsWith("data:")) return route.continue();
    site.requests.push(url);
    let response;
    if (exact.has(url)) {
      response = exact.get(url);
      if (typeof response === "function") response = response(request);
    } else if (url.startsWith(`${LOCAL_ORIGIN}/`)) {
      response = localResponse(url);
    } else {
      for (const rule of rules) {
        response = rule(url, request);
        if (response !== undefined) break;
      }
    }
    response = await response;
    if (typeof response === "string") response = { status: 200, headers: { "content-type": "text/html; charset=utf-8" }, body: response };
    if (response === undefined) return route.abort("connectionrefused").catch(() => {});
    if (response.abort) return route.abort(response.abort).catch(() => {});
    return route.fulfill(response).catch(() => {});
  });

  const stub = {
    calls: [],
    answer: () => ({ resolve: null }),
  };
  await context.exposeBinding("__kelvaroTestBridge__", (_source, command, args, at, href) => {
    stub.calls.push({ command, args, at, href });
    return stub.answer(command, args);
  });

  const page = await context.newPage();
  const problems = [];
  page.on("pageerror", (error) => problems.push(`page error: ${error.message}`));
  page.on("console", (message) => {
    // Failed loads are the tests' own doing (refused probes, absent files); the rest is a fault.
    const text = message.text();
    if (message.type() === "error" && !text.startsWith("Failed to load resource")) problems.push(`console: ${text}`);
  });

  if (clock !== null) {
    // The installed clock runs until paused, so it starts well before the pause.
    await page.clock.install({ time: clock - 60_000 });
    await page.clock.pauseAt(clock);
  }
  if (bridge) {
    // The framework's bridge: invoke works detached and answers with a promise.
    await context.addInitScript(() => {
      if (window !== window.top) return;
      const call = window.__kelvaroTestBridge__;
      const invoke = (command, args) =>
        call(command, args, Date.now(), location.href).then((answer) =>
          "reject" in answer ? Promise.reject(answer.reject) : answer.resolve,
        );
      Object.defineProperty(window, "__bridge__", { value: Object.freeze({ invoke }) });
    });
  }
  if (shell) {
    await context.addInitScript({ content: `if (window === window.top) {\n${pageScript(shell)}\n}` });
  }

  return {
    page,
    context,
    site,
    bridge: stub,
    problems,
    // One round trip to the page, after which calls the page made before have been recorded.
    async settle() {
      await page.evaluate(() => 0);
      await page.evaluate(() => 0);
    },
    close: () => context.close(),
  };
}

// The buttons inside closed shadow roots of the page, found through the browser's own DOM
// inspection, since page scripts (and ordinary locators) cannot reach them.
export async function closedShadowButtons(page) {
  const cdp = await page.context().newCDPSession(page);
  try {
    const { root } = await cdp.send("DOM.getDocument", { depth: -1, pierce: true });
    const found = [];
    const text = (node) =>
      node.nodeType === 3 ? node.nodeValue : (node.children || []).map(text).join("");
    const walk = (node, closed) => {
      if (closed && node.nodeName === "BUTTON") found.push(node);
      for (const shadow of node.shadowRoots || []) walk(shadow, shadow.shadowRootType === "closed");
      for (const child of node.children || []) walk(child, closed);
      if (node.contentDocument) walk(node.contentDocument, false);
    };
    walk(root, false);
    await cdp.send("CSS.enable");
    const buttons = [];
    for (const node of found) {
      const attrs = {};
      for (let i = 0; i < (node.attributes || []).length; i += 2) attrs[node.attributes[i]] = node.attributes[i + 1];
      const { model } = await cdp.send("DOM.getBoxModel", { nodeId: node.nodeId });
      const [x1, y1, x2, , , y3] = model.border;
      const { computedStyle } = await cdp.send("CSS.getComputedStyleForNode", { nodeId: node.nodeId });
      const style = Object.fromEntries(computedStyle.map(({ name, value }) => [name, value]));
      buttons.push({ text: text(node), attrs, box: { left: x1, top: y1, right: x2, bottom: y3 }, style });
    }
    return buttons;
  } finally {
    await cdp.detach();
  }
}
