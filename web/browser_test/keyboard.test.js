// The whole page with the keyboard alone: lists post their choice when it is
// made (Enter, or leaving the list), not on each arrow key or letter; the
// focus comes back after every reload; Tab follows the reading order.
"use strict";
const { test } = require("node:test");
const assert = require("node:assert/strict");
const { siteForFile, openPage, selectedText, atlas } = require("./helpers.js");

const site = siteForFile();

const focused = (page) => page.evaluate(() => document.activeElement?.id ?? "");

// Presses a key that makes the page post and waits for the answer's page.
async function pressAndLoad(page, key) {
  const loaded = page.waitForNavigation({ waitUntil: "load" });
  await page.keyboard.press(key);
  await loaded;
}

// Tab (or Shift+Tab) until the control `id` has the focus; fails past `limit` presses.
async function tabTo(page, id, { back = false, limit = 40 } = {}) {
  for (let i = 0; i < limit; ++i) {
    if ((await focused(page)) === id) return;
    await page.keyboard.press(back ? "Shift+Tab" : "Tab");
  }
  assert.fail(`Tab never reached #${id}; the focus is on #${await focused(page)}`);
}

// Arrow steps in the focused list from its item to the item `text`.
async function stepTo(page, id, text) {
  const { from, to } = await page.$eval(
    `#${id}`,
    (e, t) => ({ from: e.selectedIndex, to: Array.from(e.options, (o) => o.text).indexOf(t) }),
    text,
  );
  assert.ok(to >= 0, `${id} has no item ${text}`);
  for (let i = from; i !== to; i += to > from ? 1 : -1) {
    await page.keyboard.press(to > from ? "ArrowDown" : "ArrowUp");
  }
}

test("birth date, town, month, Calculate, calendar file and to Print with the keyboard only", async () => {
  const { page, context, dialogs } = await openPage(site());
  let loads = 0;
  page.on("load", () => ++loads);

  // Birth date and time.
  await page.keyboard.press("Tab");
  assert.equal(await focused(page), "IWEdit4", "the birth year comes first");
  await page.keyboard.press("Control+A");
  await page.keyboard.type("1977");
  await page.keyboard.press("Tab");
  assert.equal(await focused(page), "IWComboBox1");
  await stepTo(page, "IWComboBox1", "May");
  await page.keyboard.press("Tab");
  await page.keyboard.press("Control+A");
  await page.keyboard.type("14");
  await page.keyboard.press("Tab");
  assert.equal(await focused(page), "IWEdit3");
  await page.keyboard.press("Control+A");
  await page.keyboard.type("7:30");
  await page.keyboard.press("Tab");
  await stepTo(page, "IWComboBox8", "PM");

  // Region: arrow keys move through the list without posting; Enter posts,
  // and the focus is back on the list.
  await page.keyboard.press("Tab");
  assert.equal(await focused(page), "IWComboBox2");
  await stepTo(page, "IWComboBox2", "Europe");
  assert.equal(loads, 0, "arrow keys in the Region list posted it");
  await pressAndLoad(page, "Enter");
  assert.equal(await focused(page), "IWComboBox2");
  assert.equal(await selectedText(page, "IWComboBox2"), "Europe");
  assert.equal(await page.inputValue("#IWEdit4"), "1977", "typed values went with the post");

  // Country: a letter steps through the list without posting either;
  // leaving the list posts it and the focus goes on to where Tab took it.
  await page.keyboard.press("Tab");
  assert.equal(await focused(page), "IWComboBox3");
  const countries = atlas("countries", "Europe").map((c) => c.country);
  const swiss = countries.indexOf("Switzerland");
  assert.ok(swiss >= 0);
  await page.keyboard.press("S");
  await stepTo(page, "IWComboBox3", "Switzerland");
  assert.equal(loads, 1, "keys in the Country list posted it");
  await pressAndLoad(page, "Tab");
  assert.equal(await selectedText(page, "IWComboBox3"), "Switzerland");
  assert.equal(await focused(page), "IWComboBox4", "the focus is where Tab went");

  // Town through the list: the first letter jumps without posting, Enter posts.
  await page.keyboard.press("B");
  const bern = await selectedText(page, "IWComboBox4");
  assert.match(bern, /^B/);
  assert.equal(loads, 2, "a letter in the Town list posted it");
  await pressAndLoad(page, "Enter");
  assert.equal(await focused(page), "IWComboBox4");
  assert.equal(await selectedText(page, "IWComboBox4"), bern);
  const listLatitude = await page.inputValue("#IWEdit1");

  // Find town comes right after the Town list; Enter searches and keeps the focus.
  await page.keyboard.press("Tab");
  assert.equal(await focused(page), "IWEdit11", "Find town follows the Town list");
  await page.keyboard.type("zur");
  await pressAndLoad(page, "Enter");
  assert.equal(await focused(page), "IWEdit11");
  const found = await page.$eval("#IWComboBox4", (e) => Array.from(e.options, (o) => o.text));
  const zurich = found.indexOf("Zurich, Switzerland");
  assert.ok(zurich > 0, `found: ${found.join("; ")}`);
  await page.keyboard.press("Shift+Tab");
  assert.equal(await focused(page), "IWComboBox4");
  await stepTo(page, "IWComboBox4", "Zurich, Switzerland");
  await pressAndLoad(page, "Enter");
  assert.equal(await focused(page), "IWComboBox4");
  assert.match(await selectedText(page, "IWComboBox4"), /^Zurich /);
  assert.equal(await page.inputValue("#IWEdit1"), "47.2200");
  assert.notEqual(listLatitude, "47.2200");

  // The calendar's month, then Calculate for.
  await tabTo(page, "IWEdit8");
  await page.keyboard.press("Control+A");
  await page.keyboard.type("2026");
  await page.keyboard.press("Tab");
  assert.equal(await focused(page), "IWComboBox6");
  await stepTo(page, "IWComboBox6", "Mar");
  await tabTo(page, "IWButton1", { back: true });
  await pressAndLoad(page, "Enter");
  await page.locator("#IWImageFile1").waitFor({ state: "visible" });
  assert.equal(await focused(page), "IWButton1");
  assert.equal(await page.locator("#IWTable1 caption").textContent(), "Personal Calendar Mar 2026");
  assert.equal(await selectedText(page, "IWComboBox1"), "May");
  assert.equal(await page.inputValue("#IWEdit3"), "7:30");

  // The calendar file's link, then to Print with the space bar.
  await tabTo(page, "IWURL2");
  const download = page.waitForEvent("download");
  await page.keyboard.press("Enter");
  assert.match((await download).suggestedFilename(), /mar-2026\.ics$/);
  // The box's element is its label; the focus goes to its input.
  const box = page.locator("#IWCheckBox1 input[type=checkbox]");
  for (let i = 0; i < 3 && !(await box.evaluate((e) => e === document.activeElement)); ++i) {
    await page.keyboard.press("Shift+Tab");
  }
  assert.ok(await box.evaluate((e) => e === document.activeElement), "to Print has the focus");
  await pressAndLoad(page, "Space");
  assert.equal(await page.isChecked("#IWCheckBox1 input[type=checkbox]"), true);
  assert.equal(await page.locator("#IWRectangle2").isVisible(), true, "print mode");
  assert.ok(await box.evaluate((e) => e === document.activeElement), "the focus is back on the box");
  assert.deepEqual(dialogs.seen, []);
  await context.close();
});
