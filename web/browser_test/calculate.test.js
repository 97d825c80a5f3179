// "Calculate for": the picture's file, how it is served and shown, visitors
// calculating at once, an unreadable year, and an output folder that fails.
"use strict";
const { test } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const {
  siteForFile,
  startSite,
  openPage,
  submit,
  choose,
  calculate,
  gifSize,
} = require("./helpers.js");

const site = siteForFile();

const pictureFile = (s, name) => fs.readFileSync(path.join(s.server.outputFolder, name));

test("Calculate for shows the calendar picture written to the output folder", async () => {
  const { page, context, dialogs } = await openPage(site());
  const name = await calculate(page);
  assert.match(name, /^\d{1,2}_\d{1,2}_dez_ivizuv_\d+\.gif$/);
  const src = new URL(await page.getAttribute("#IWImageFile1", "src"), page.url());
  assert.equal(src.pathname, `/pictures/${name}`);

  const file = pictureFile(site(), name);
  const size = gifSize(file);
  const shown = await page.$eval("#IWImageFile1", async (img) => {
    await img.decode();
    const { naturalWidth, naturalHeight, width, height } = img;
    return { naturalWidth, naturalHeight, width, height };
  });
  assert.deepEqual(shown, {
    naturalWidth: size.width,
    naturalHeight: size.height,
    width: size.width,
    height: size.height,
  });
  const box = await page.locator("#IWImageFile1").boundingBox();
  assert.deepEqual([box.x, box.y], [12, 327]);

  const served = await page.request.get(src.href);
  assert.equal(served.headers()["content-type"], "image/gif");
  assert.ok(Buffer.from(await served.body()).equals(file), "served bytes are the file's");

  // After a calculation: the button is back, the notices gone, to Print offered.
  assert.equal(await page.locator("#IWButton1").isVisible(), true);
  assert.equal(await page.locator("#IWButton1").isEnabled(), true);
  assert.equal(await page.locator("#IWCheckBox1").isVisible(), true);
  assert.equal(await page.locator("#IWLabel11").isVisible(), false);
  assert.equal(await page.locator("#IWLabel12").isVisible(), false);
  assert.deepEqual(dialogs.seen, []);

  // A new place choice hides the picture of the old one.
  await choose(page, "IWComboBox2", { label: "Asia" });
  assert.equal(await page.locator("#IWImageFile1").isVisible(), false);
  await context.close();
});

test("an unreadable birth year calculates as 2006", async () => {
  const { page, context, dialogs } = await openPage(site());
  await page.fill("#IWEdit4", "abc");
  const unreadable = await calculate(page);
  // Read now: the next calculation removes the page's earlier picture.
  const first = pictureFile(site(), unreadable);
  assert.equal(await page.getAttribute("body", "data-alert"), null);
  assert.equal(await page.inputValue("#IWEdit4"), "abc");
  await page.fill("#IWEdit4", "2006");
  const year2006 = await calculate(page);
  assert.notEqual(unreadable, year2006);
  const same = first.equals(pictureFile(site(), year2006));
  assert.ok(same, "the same calendar as for 2006");
  assert.deepEqual(dialogs.seen, []);
  await context.close();
});

test("two visitors calculating at once each get the calendar of their own data", async () => {
  const visitors = [await openPage(site()), await openPage(site())];
  const years = ["1970", "1990"];
  for (const [i, v] of visitors.entries()) await v.page.fill("#IWEdit4", years[i]);
  const together = await Promise.all(visitors.map((v) => calculate(v.page)));
  assert.notEqual(together[0], together[1]);
  const files = together.map((name) => pictureFile(site(), name));
  assert.ok(!files[0].equals(files[1]), "different birth data, different calendars");
  // Each alone gives the same calendar as at the same time as the other.
  for (const [i, v] of visitors.entries()) {
    const alone = await calculate(v.page);
    assert.ok(pictureFile(site(), alone).equals(files[i]), `visitor ${i + 1}'s calendar`);
    assert.deepEqual(v.dialogs.seen, []);
    await v.context.close();
  }
});

test("an output folder that cannot be written: an alert, and the button works", async () => {
  const own = await startSite();
  try {
    const folder = own.server.outputFolder;
    const { page, dialogs } = await openPage(own);
    // The folder becomes a plain file: no picture can be created in it.
    fs.rmSync(folder, { recursive: true });
    fs.writeFileSync(folder, "not a folder\n");
    const alerted = dialogs.next();
    await submit(page, () => page.click("#IWButton1"));
    const text = await alerted;
    assert.ok(text.length > 0);
    assert.ok(!text.includes(folder), `the alert names the folder: ${text}`);
    assert.ok(!text.includes(path.dirname(folder)), `the alert names a server path: ${text}`);
    const button = page.locator("#IWButton1");
    assert.equal(await button.isVisible(), true);
    assert.equal(await button.isEnabled(), true);
    assert.equal(await page.locator("#IWImageFile1").isVisible(), false);

    fs.rmSync(folder);
    fs.mkdirSync(folder);
    const name = await calculate(page);
    assert.ok(gifSize(pictureFile(own, name)).width > 0);
    assert.equal(dialogs.seen.length, 1);
  } finally {
    await own.stop();
  }
});
