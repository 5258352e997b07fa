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

  const within = (host) => hostname === host || hostname.endsWith("." + host);
  const ours = within(shell.root);
  const gateway = shell.gateways.some(within);

  // The page bridge is the framework's and may be absent; a refused call changes nothing here.
  const bridgeInvoke = () => {
    const bridge = window.__bridge__;
    const invoke = bridge && bridge.invoke;
    return typeof invoke === "function" ? invoke : null;
  };
  const send = (invoke, command, args) => {
    try {
      Promise.resolve(invoke(command, args)).catch(() => {});
    } catch (_) {
      // A bridge that throws at once is treated like a rejected call.
    }
  };

  const whenParsed = (run) => {
    if (document.readyState === "loading") {
      document.addEventListener("DOMContentLoaded", run, { once: true });
    } else {
      run();
    }
  };

  // Alt+Home leads home from any site; F11 asks the shell for full screen on the platform's pages.
  window.addEventListener(
    "keydown",
    (event) => {
      if (event.altKey && event.key === "Home") {
        event.preventDefault();
        location.assign(shell.home);
      } else if (event.key === "F11" && ours) {
        event.preventDefault();
        const invoke = bridgeInvoke();
        if (invoke) send(invoke, "toggle_fullscreen", {});
      }
    },
    true,
  );

  // The site's own sign-in page is replaced by the one made for the application.
  const toAppSignIn = () => {
    if (hostname !== shell.root) return false;
    let path = location.pathname;
    if (path.endsWith("/")) path = path.slice(0, -1);
    if (path !== "/login") return false;
    location.replace("/login/app" + location.search);
    return true;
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
      let unread = null;
      for (const bell of document.querySelectorAll('[data-slot="notification-bell"]')) {
        const badge = bell.querySelector('[data-slot="live-badge"]');
        const text = badge ? badge.dataset.count : undefined;
        let count = Number(text === undefined ? 0 : text);
        if (!Number.isFinite(count)) count = 0;
        unread = Math.max(unread === null ? 0 : unread, count);
      }
      const dark = document.documentElement.classList.contains("dark");
      const state = { dark, unread };
      const text = JSON.stringify(state);
      if (text === said) return;
      said = text;
      send(invoke, "page_state", state);
    };

    new MutationObserver(() => {
      if (pending === null) pending = setTimeout(say, 250);
    }).observe(document.documentElement, {
      attributes: true,
      attributeFilter: ["class", "data-count"],
      childList: true,
      subtree: true,
    });
    say();
  };

  // A button at the bottom of other sites that leads back; an agency's own-domain panel, marked
  // by its manifest, is the platform's and gets none.
  const wayBack = () => {
    if (document.querySelector('link[rel="manifest"][href*="app.webmanifest"]')) return;
    const host = document.createElement("div");
    host.style.cssText =
      "position:fixed;inset-inline:0;bottom:16px;display:flex;justify-content:center;z-index:2147483647;pointer-events:none";
    const root = host.attachShadow({ mode: "closed" });
    const style = document.createElement("style");
    style.textContent =
      "button{pointer-events:auto;font:600 14px/1 Vazirmatn,Tahoma,'Segoe UI',sans-serif;direction:rtl;" +
      "color:#fff;background:#04254c;border:0;border-radius:999px;padding:12px 20px;min-height:44px;" +
      "box-shadow:0 6px 24px rgb(4 37 76 / .28);cursor:pointer}" +
      "button:hover{background:#0d3f78}" +
      "button:focus-visible{outline:3px solid #8fb8ee;outline-offset:2px}";
    const button = document.createElement("button");
    button.type = "button";
    button.textContent = `بازگشت به ${shell.name}`;
    button.addEventListener("click", () => {
      if (history.length > 1) history.back();
      else location.assign(shell.home);
    });
    root.append(style, button);
    if (document.body) document.body.append(host);
  };

  if (ours && toAppSignIn()) return;
  if (ours) whenParsed(watch);
  else if (!gateway) whenParsed(wayBack);
})();
