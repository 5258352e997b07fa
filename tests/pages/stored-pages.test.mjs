// The page files as the bundle stores them: the rules the local origin's policy relies on, the
// root host written into the start page, and the page script template's placeholders.
import assert from "node:assert/strict";
import { readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import vm from "node:vm";

import { IDENTITY, PAGES_DIR, PAGE_SCRIPT_TEMPLATE, inlineScripts, pageScript } from "./harness.mjs";

const pages = readdirSync(PAGES_DIR).filter((name) => name.endsWith(".html"));
const read = (name) => readFileSync(join(PAGES_DIR, name), "utf8");

test("every page holds one nonced style, one bare inline script, no style attribute or inline handler", () => {
  assert.ok(pages.includes("index.html"));
  for (const name of pages) {
    const text = read(name);
    assert.deepEqual(text.match(/<style\b[^>]*>/gi), ['<style nonce="__STYLE_NONCE__">'], name);
    assert.deepEqual(text.match(/<script\b[^>]*>/gi), ["<script>"], name);
    assert.equal(inlineScripts(text).length, 1, name);
    // Tags only: the script's and the style's own text may hold anything.
    const markup = text.replace(/<(script|style)\b[^>]*>[\s\S]*?<\/\1>/gi, "");
    const tags = markup.match(/<[a-z][^>]*>/gi) || [];
    assert.deepEqual(tags.filter((tag) => /\sstyle\s*=/i.test(tag)), [], `${name}: style attribute`);
    assert.deepEqual(tags.filter((tag) => /\son[a-z]+\s*=/i.test(tag)), [], `${name}: inline handler`);
  }
});

test("the start and error pages' fixed fallback is the configured root host, and they name no other host", () => {
  for (const name of ["index.html", "error.html"]) {
    const text = read(name);
    const fallback = text.match(/const FALLBACK = "([^"]*)";/);
    assert.ok(fallback, `${name} keeps its fallback in FALLBACK`);
    assert.equal(fallback[1], `https://${IDENTITY.rootHost}/`, name);
    assert.deepEqual(text.match(/https?:\/\/[^\s"'`)]+/g), [fallback[1]], name);
  }
  assert.ok(IDENTITY.defaultOrigin.endsWith(`//${IDENTITY.rootHost}`));
});

test("the page script template holds the placeholder in its first comment line and in the freeze", () => {
  const [first] = PAGE_SCRIPT_TEMPLATE.split("\n");
  assert.match(first, /^\/\/.*__SHELL__/);
  assert.equal(PAGE_SCRIPT_TEMPLATE.split("__SHELL__").length - 1, 2);
  assert.ok(PAGE_SCRIPT_TEMPLATE.includes("Object.freeze(__SHELL__)"));
  const made = pageScript();
  assert.ok(!made.includes("__SHELL__"));
  assert.doesNotThrow(() => new vm.Script(made));
});
