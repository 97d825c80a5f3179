// Sessions in the URL: one per visitor, discarded when idle, stale pages
// refused with a warning; typed markup stays text; the safety headers.
"use strict";
const { test } = require("node:test");
const assert = require("node:assert/strict");
const {
  siteForFile,
  startSite,
  selectedText,
  openPage,
  watchDialogs,
  submit,
  choose,
  calculate,
  sessionId,
  assertNothingInjected,
} = require("./helpers.js");

const site = siteForFile();

const currentYear = () => String(new Date().getFullYear());

test("two browsers keep two sessions apart", async () => {
  const a = await openPage(site());
  const b = await openPage(site());
  assert.notEqual(sessionId(a.page.url()), sessionId(b.page.url()));
  await a.page.fill("#IWEdit4", "1977");
  await choose(a.page, "IWComboBox2", { label: "Asia" });
  await b.page.goto(b.page.url());
  assert.equal(await b.page.inputValue("#IWEdit4"), currentYear());
  assert.equal(await selectedText(b.page, "IWComboBox2"), "-- No Selection --");
  // The first session holds its own values.
  await a.page.goto(a.page.url()); // a new look, not the POST again
  assert.equal(await a.page.inputValue("#IWEdit4"), "1977");
  assert.equal(await selectedText(a.page, "IWComboBox2"), "Asia");
  await a.context.close();
  await b.context.close();
});

test("a session idle past its timeout starts afresh", async () => {
  const short = await startSite(["--session-timeout", "2"]);
  try {
    const { page } = await openPage(short);
    const first = page.url();
    await page.fill("#IWEdit4", "1977");
    await choose(page, "IWComboBox2", { label: "Asia" });
    // The one fixed wait: the session's timeout has to pass.
    await new Promise((resolve) => setTimeout(resolve, 3500));
    await page.goto(first);
    assert.notEqual(sessionId(page.url()), sessionId(first));
    assert.equal(await page.inputValue("#IWEdit4"), currentYear());
    assert.equal(await selectedText(page, "IWComboBox2"), "-- No Selection --");
    assert.equal(await page.locator("#IWLabel11").isVisible(), true);
  } finally {
    await short.stop();
  }
});

test("a submission from a stale copy of the page warns and changes nothing", async () => {
  const { page: fresh, context, dialogs: freshDialogs } = await openPage(site());
  const stale = await context.newPage();
  const staleDialogs = watchDialogs(stale);
  await stale.goto(fresh.url());
  assert.equal(sessionId(stale.url()), sessionId(fresh.url()));
  const sequence = await stale.getAttribute("input[name=__seq]", "value");

  await choose(fresh, "IWComboBox2", { label: "Asia" });
  await stale.fill("#IWEdit4", "1888");
  const warned = staleDialogs.next();
  await submit(stale, () => stale.click("#IWButton1"));
  assert.ok((await warned).length > 0, "the warning has a text");

  // The answer is the session's current page: the other tab's region, not
  // the stale tab's year, and no calculation.
  assert.notEqual(await stale.getAttribute("input[name=__seq]", "value"), sequence);
  assert.equal(await selectedText(stale, "IWComboBox2"), "Asia");
  assert.equal(await stale.inputValue("#IWEdit4"), currentYear());
  assert.equal(await stale.locator("#IWImageFile1").isVisible(), false);
  await fresh.goto(fresh.url());
  assert.equal(await fresh.inputValue("#IWEdit4"), currentYear());
  assert.equal(await fresh.locator("#IWImageFile1").isVisible(), false);
  assert.equal(await fresh.locator("#IWLabel11").isVisible(), true);
  assert.deepEqual(freshDialogs.seen, []);
  // The page it got back submits normally.
  await choose(stale, "IWComboBox2", { label: "Africa" });
  assert.equal(await stale.getAttribute("body", "data-alert"), null);
  assert.equal(staleDialogs.seen.length, 1);
  await context.close();
});

test("markup typed into a field comes back as the same text", async () => {
  const { page, context, dialogs } = await openPage(site());
  const typed = `</script><script>alert(1)</script>"><img src=x onerror=alert(2)>'&amp;`;
  await page.fill("#IWEdit4", typed);
  await choose(page, "IWComboBox2", { label: "Asia" });
  assert.equal(await page.inputValue("#IWEdit4"), typed);
  await assertNothingInjected(page, dialogs);
  await context.close();
});

test("the page and the picture carry the safety headers", async () => {
  const { page, context, response } = await openPage(site());
  const safety = (headers, what) => {
    assert.equal(headers["referrer-policy"], "no-referrer", what);
    assert.equal(headers["x-content-type-options"], "nosniff", what);
    assert.equal(headers["x-frame-options"], "DENY", what);
    const csp = headers["content-security-policy"] ?? "";
    const scripts = csp.split(";").map((d) => d.trim()).find((d) => d.startsWith("script-src"));
    assert.equal(scripts, "script-src 'self'", `${what}: ${csp}`);
  };
  const pageHeaders = response.headers();
  safety(pageHeaders, "page");
  assert.match(pageHeaders["cache-control"], /no-store/);
  assert.match(pageHeaders["content-type"], /^text\/html/);

  const posted = page.waitForResponse((r) => r.request().method() === "POST");
  await calculate(page);
  const answer = (await posted).headers();
  safety(answer, "submission's answer");
  assert.match(answer["cache-control"], /no-store/);

  const src = new URL(await page.getAttribute("#IWImageFile1", "src"), page.url());
  const picture = await page.request.get(src.href);
  assert.equal(picture.status(), 200);
  safety(picture.headers(), "picture");
  assert.equal(picture.headers()["content-type"], "image/gif");
  await context.close();
});
