// A form posted to a session that has ended: the new session takes what was
// typed and chosen, says so, and draws nothing until asked; a post the page
// could not have sent is refused as on a live session.
"use strict";
const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const { startSite, openPage, choose, selectedText, sessionId } = require("./helpers.js");

const kept = "Your session had expired; your entries were kept. Press Calculate for again.";
let site;
before(async () => {
  site = await startSite(["--session-timeout", "2"]);
});
after(async () => {
  await site?.stop();
});

test("Calculate for after the timeout keeps every entry and draws nothing", async () => {
  const { page, context, dialogs } = await openPage(site);
  const first = page.url();
  await page.fill("#IWEdit4", "1977");
  await choose(page, "IWComboBox2", { label: "Europe" });
  await choose(page, "IWComboBox3", { label: "Switzerland" });
  const town = await page.$eval("#IWComboBox4", (e) => e.options[3].text);
  await choose(page, "IWComboBox4", { label: town });
  const latitude = await page.inputValue("#IWEdit1");
  await page.fill("#IWEdit2", "14");
  await page.fill("#IWEdit6", "8.1234");
  await page.selectOption("#IWComboBox6", { label: "Mar" });
  await page.check("#CheckBox2 input[type=checkbox]");
  await page.uncheck("#CheckBox7 input[type=checkbox]");
  // The one fixed wait: the session's timeout has to pass.
  await new Promise((resolve) => setTimeout(resolve, 3500));

  const alert = dialogs.next();
  const loaded = page.waitForNavigation({ waitUntil: "load" });
  await page.click("#IWButton1");
  await loaded;
  assert.equal(await alert, kept);
  assert.notEqual(sessionId(page.url()), sessionId(first), "a new session");
  // The page fills its live region a moment after load, so that screen
  // readers announce the change: wait for it, then check the text.
  await page
    .waitForFunction((t) => document.getElementById("__alert")?.textContent === t, kept, {
      timeout: 5000,
    })
    .catch(() => {});
  assert.equal(await page.locator("#__alert").textContent(), kept, "announced");
  assert.equal(await page.inputValue("#IWEdit4"), "1977");
  assert.equal(await page.inputValue("#IWEdit2"), "14");
  assert.equal(await selectedText(page, "IWComboBox2"), "Europe");
  assert.equal(await selectedText(page, "IWComboBox3"), "Switzerland");
  assert.equal(await selectedText(page, "IWComboBox4"), town);
  assert.equal(await page.inputValue("#IWEdit1"), latitude);
  assert.equal(await page.inputValue("#IWEdit6"), "8.1234", "typed after the town: kept");
  assert.equal(await selectedText(page, "IWComboBox6"), "Mar");
  assert.equal(await page.isChecked("#CheckBox2 input[type=checkbox]"), true);
  assert.equal(await page.isChecked("#CheckBox7 input[type=checkbox]"), false);
  assert.equal(await page.locator("#IWImageFile1").isVisible(), false, "no picture yet");
  assert.equal(await page.locator("#IWLabel11").isVisible(), true);

  // The new session goes on as any other: Calculate for now draws.
  const loadedAgain = page.waitForNavigation({ waitUntil: "load" });
  await page.click("#IWButton1");
  await loadedAgain;
  await page.locator("#IWImageFile1").waitFor({ state: "visible" });
  assert.match(await page.locator("#IWTable1 caption").textContent(), /^Personal Calendar Mar \d{4}$/);
  assert.deepEqual(dialogs.seen, [kept]);
  await context.close();
});

test("a post to an ended session with a field the page lacks is refused", async () => {
  const { page, context } = await openPage(site);
  const gone = new URL(`/EXEC/${"0".repeat(32)}/`, page.url()).href;
  const post = (form) => page.request.post(gone, { form, maxRedirects: 0 });
  const good = await post({ __seq: "9", __event: "", IWEdit4: "1980", IWButton1: "1" });
  assert.equal(good.status(), 303);
  for (const form of [
    { __seq: "9", IWEdit4: "1980", nosuchfield: "1" },
    { __seq: "9", CheckBox1: "yes" },
    { __seq: "9", IWComboBox1: "12" },
    { __seq: "9", IWComboBox3: "0" }, // no country before a region
    { __seq: "9", __event: "IWEdit4" },
  ]) {
    const answer = await post(form);
    assert.equal(answer.status(), 400, JSON.stringify(form));
  }
  await context.close();
});
