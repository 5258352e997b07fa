// Kelvaro Desktop page script for one window: __SHELL__
// Runs in the top-level document of every page of a page web view, before the page's own scripts.
// It publishes the window's shell info, adds the window's keys, and on the platform's own pages
// reports the colour scheme and the bell count; other sites get a button back to the platform.
(() => {
  "use strict";

  // A second run in the same document leaves the first one's work alone.
  if (window.__KELVARO_SHELL__) return;

  const shell = Object.freeze(__SHELL__);
  Object.defineProperty(window, "__KELVARO_SHELL__", { value: shell });

  // The host of the application's own local origin, whose pages need nothing but the global.
  const LOCAL_HOST = "local";

  const { protocol, hostname } = location;
  if (protocol !== "https:" && protocol !== "http:") return;
  if (hostname === LOCAL_HOST) return;

  // The functions this script calls, taken now, before any of the page's scripts has run. The
  // page may later replace whatever it likes on the prototypes and globals; the script calls only
  // these copies, so the page can neither watch nor change what the script builds (the way-back
  // button in its closed shadow root above all). Objects handed to the engine have no prototype,
  // so reading their options consults nothing of the page's either.
  const uncurry = Function.prototype.bind.bind(Function.prototype.call);
  const accessor = (owner, name, kind) => {
    for (let at = owner; at !== null; at = Object.getPrototypeOf(at)) {
      const found = Object.getOwnPropertyDescriptor(at, name);
      if (found) return uncurry(found[kind]);
    }
    throw new TypeError(`no ${name} to take`);
  };
  const DOM = Object.freeze({
    __proto__: null,
    KeyboardEvent,
    listen: uncurry(EventTarget.prototype.addEventListener),
    preventDefault: uncurry(Event.prototype.preventDefault),
    key: accessor(KeyboardEvent.prototype, "key", "get"),
    altKey: accessor(KeyboardEvent.prototype, "altKey", "get"),
    readyState: accessor(Document.prototype, "readyState", "get"),
    body: accessor(Document.prototype, "body", "get"),
    documentElement: accessor(Document.prototype, "documentElement", "get"),
    createElement: uncurry(Document.prototype.createElement),
    find: uncurry(Document.prototype.querySelector),
    findAll: uncurry(Document.prototype.querySelectorAll),
    findWithin: uncurry(Element.prototype.querySelector),
    count: accessor(NodeList.prototype, "length", "get"),
    getAttribute: uncurry(Element.prototype.getAttribute),
    setAttribute: uncurry(Element.prototype.setAttribute),
    classList: accessor(Element.prototype, "classList", "get"),
    hasToken: uncurry(DOMTokenList.prototype.contains),
    setText: accessor(Node.prototype, "textContent", "set"),
    append: uncurry(Node.prototype.appendChild),
    style: accessor(HTMLElement.prototype, "style", "get"),
    setCssText: accessor(CSSStyleDeclaration.prototype, "cssText", "set"),
    attachShadow: uncurry(Element.prototype.attachShadow),
    StyleSheet: CSSStyleSheet,
    replaceSync: uncurry(CSSStyleSheet.prototype.replaceSync),
    adoptStyleSheets: accessor(ShadowRoot.prototype, "adoptedStyleSheets", "set"),
    Observer: MutationObserver,
    observe: uncurry(MutationObserver.prototype.observe),
    setTimeout: uncurry(window.setTimeout),
    history: window.history,
    historyLength: accessor(History.prototype, "length", "get"),
    back: uncurry(History.prototype.back),
    then: uncurry(Promise.prototype.then),
    slice: uncurry(String.prototype.slice),
    stringify: JSON.stringify,
    toNumber: Number,
    isFinite: Number.isFinite,
    max: Math.max,
  });
  const ITERATOR = Symbol.iterator;

  // A list for the engine to read through the iteration protocol, built of objects without a
  // prototype, so reading it never reaches the page's replacements of the array's iterator.
  const listOf = (...items) => {
    let next = 0;
    const iterator = {
      __proto__: null,
      next: () =>
        next < items.length ? { __proto__: null, done: false, value: items[next++] } : { __proto__: null, done: true },
    };
    return { __proto__: null, [ITERATOR]: () => iterator };
  };

  const within = (host) => hostname === host || hostname.endsWith("." + host);
  const ours = within(shell.root);
  const gateway = shell.gateways.some(within);

  // The page bridge is the framework's and may be absent; a refused call changes nothing here.
  const bridgeInvoke = () => {
    const bridge = window.__bridge__;
    const invoke = bridge && bridge.invoke;
    return typeof invoke === "function" ? invoke : null;
  };
  const ignore = () => {};
  const send = (invoke, command, args) => {
    try {
      DOM.then(invoke(command, args), ignore, ignore);
    } catch (_) {
      // A bridge that throws at once, or answers with no promise, is treated like a refusal.
    }
  };

  const whenParsed = (run) => {
    if (DOM.readyState(document) === "loading") {
      DOM.listen(document, "DOMContentLoaded", run, { __proto__: null, once: true });
    } else {
      run();
    }
  };

  // Alt+Home leads home from any site; F11 asks the shell for full screen on the platform's pages.
  DOM.listen(
    window,
    "keydown",
    (event) => {
      if (!(event instanceof DOM.KeyboardEvent)) return;  // a page's own synthetic event
      const key = DOM.key(event);
      if (DOM.altKey(event) && key === "Home") {
        DOM.preventDefault(event);
        location.assign(shell.home);
      } else if (key === "F11" && ours) {
        DOM.preventDefault(event);
        const invoke = bridgeInvoke();
        if (invoke) send(invoke, "toggle_fullscreen", { __proto__: null });
      }
    },
    true,
  );

  // The site's own sign-in page is replaced by the one made for the application.
  const toAppSignIn = () => {
    if (hostname !== shell.root) return false;
    let path = location.pathname;
    if (path[path.length - 1] === "/") path = DOM.slice(path, 0, -1);
    if (path !== "/login") return false;
    location.replace("/login/app" + location.search);
    return true;
  };

  // The largest count of the bells' badges, or null on a page without a bell.
  const unreadCount = () => {
    let unread = null;
    const bells = DOM.findAll(document, '[data-slot="notification-bell"]');
    for (let i = 0, n = DOM.count(bells); i < n; i++) {
      const badge = DOM.findWithin(bells[i], '[data-slot="live-badge"]');
      const text = badge ? DOM.getAttribute(badge, "data-count") : null;
      let count = DOM.toNumber(text === null ? 0 : text);
      if (!DOM.isFinite(count)) count = 0;
      unread = DOM.max(unread === null ? 0 : unread, count);
    }
    return unread;
  };

  // Reports the page's colour scheme and unread count whenever either changes, at most once
  // per 250 ms however busy the page is.
  const watch = () => {
    const invoke = bridgeInvoke();
    if (!invoke) return;
    let said = "";
    let pending = null;

    const say = () => {
      pending = null;
      if (toAppSignIn()) return;
      const unread = unreadCount();
      const dark = DOM.hasToken(DOM.classList(DOM.documentElement(document)), "dark");
      const state = { __proto__: null, dark, unread };
      const text = DOM.stringify(state);
      if (text === said) return;
      said = text;
      send(invoke, "page_state", state);
    };

    const observer = new DOM.Observer(() => {
      if (pending === null) pending = DOM.setTimeout(window, say, 250);
    });
    DOM.observe(observer, DOM.documentElement(document), {
      __proto__: null,
      attributes: true,
      attributeFilter: listOf("class", "data-count"),
      childList: true,
      subtree: true,
    });
    say();
  };

  // The button's look, in a style sheet of its own adopted by its shadow root: a site's policy
  // that forbids inline style elements still lets it apply.
  const BUTTON_STYLE =
    "button{pointer-events:auto;font:600 14px/1 Vazirmatn,Tahoma,'Segoe UI',sans-serif;direction:rtl;" +
    "color:#fff;background:#04254c;border:0;border-radius:999px;padding:12px 20px;min-height:44px;" +
    "box-shadow:0 6px 24px rgb(4 37 76 / .28);cursor:pointer}" +
    "button:hover{background:#0d3f78}" +
    "button:focus-visible{outline:3px solid #8fb8ee;outline-offset:2px}";

  const goBack = () => {
    if (DOM.historyLength(DOM.history) > 1) DOM.back(DOM.history);
    else location.assign(shell.home);
  };

  // A button at the bottom of other sites that leads back; an agency's own-domain panel, marked
  // by its manifest, is the platform's and gets none.
  const wayBack = () => {
    if (DOM.find(document, 'link[rel="manifest"][href*="app.webmanifest"]')) return;
    const host = DOM.createElement(document, "div");
    DOM.setCssText(
      DOM.style(host),
      "position:fixed;inset-inline:0;bottom:16px;display:flex;justify-content:center;z-index:2147483647;pointer-events:none",
    );
    const root = DOM.attachShadow(host, { __proto__: null, mode: "closed" });
    const sheet = new DOM.StyleSheet();
    DOM.replaceSync(sheet, BUTTON_STYLE);
    DOM.adoptStyleSheets(root, listOf(sheet));
    const button = DOM.createElement(document, "button");
    DOM.setAttribute(button, "type", "button");
    DOM.setText(button, `بازگشت به ${shell.name}`);
    DOM.listen(button, "click", goBack);
    DOM.append(root, button);
    const body = DOM.body(document);
    if (body) DOM.append(body, host);
  };

  if (ours && toAppSignIn()) return;
  if (ours) whenParsed(watch);
  else if (!gateway) whenParsed(wayBack);
})();
