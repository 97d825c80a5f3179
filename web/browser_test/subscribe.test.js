// The calendar feed offered after a calculation: "Subscribe" with its webcal
// and https addresses, which open the feed of the form's values.
"use strict";
const assert = require("node:assert/strict");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { after, test } = require("node:test");
const { siteForFile, openPage, calculate } = require("./helpers.js");

const keyFolder = fs.mkdtempSync(path.join(os.tmpdir(), "ormi-feed-key-"));
const site = siteForFile(["--feed-key-file", path.join(keyFolder, "feed.key"), "--feed-months", "2"]);
after(() => fs.rmSync(keyFolder, { recursive: true, force: true }));

test("a calculation offers a subscription whose address opens the feed", async () => {
  const { context, page } = await openPage(site());
  try {
    assert.equal(await page.locator("#IWURL3").isVisible(), false, "no feed before a calculation");
    await page.fill("#IWEdit4", "1962");
    await calculate(page);
    await page.getByText("Subscribe", { exact: true }).waitFor();
    const webcal = await page.getAttribute("#IWURL3", "href");
    const web = await page.getAttribute("#IWURL4", "href");
    const origin = new URL(page.url()).host;
    const m = web.match(/^http:\/\/([^/]+)\/feed\/([A-Za-z0-9_-]+)\.ics$/);
    assert.ok(m, web);
    assert.equal(m[1], origin);
    assert.equal(webcal, `webcal://${origin}/feed/${m[2]}.ics`);
    assert.ok(!m[2].includes("1962"), "the address carries nothing readable");
    assert.match(await page.locator("#IWLabel19").textContent(), /next 2 up to date/);

    // The https link opens the feed in the browser: a calendar download.
    const download = page.waitForEvent("download");
    await page.click("#IWURL4");
    const ics = fs.readFileSync(await (await download).path(), "utf8");
    assert.ok(ics.startsWith("BEGIN:VCALENDAR\r\n"));
    assert.match(ics, /\r\nX-WR-CALNAME:Personal astrological calendar\r\n/);
    assert.match(ics, /\r\nREFRESH-INTERVAL;VALUE=DURATION:PT12H\r\n/);
    const listed = await page.locator("#IWTable1 tbody tr").count();
    const events = (ics.match(/\r\nBEGIN:VEVENT\r\n/g) || []).length;
    assert.ok(events > 3 * listed, `${events} events in four months, ${listed} in one`);

    // The same values give the same address; another birth year another one.
    await calculate(page);
    assert.equal(await page.getAttribute("#IWURL4", "href"), web);
    await page.fill("#IWEdit4", "1963");
    await calculate(page);
    assert.notEqual(await page.getAttribute("#IWURL4", "href"), web);
  } finally {
    await context.close();
  }
});

test("a feed address that does not open is not found", async () => {
  const answer = await fetch(new URL("/feed/AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA.ics",
                                     site().server.url));
  assert.equal(answer.status, 404);
  assert.equal(await answer.text(), "Not found.\n");
});
