// What a calculation offers besides the picture: the town search, the
// month's calendar file and the readable list of its events.
"use strict";
const assert = require("node:assert/strict");
const { test } = require("node:test");
const { siteForFile, openPage, submit, choose, calculate, selectedText } = require("./helpers.js");

const site = siteForFile(["--session-timeout", "3"]);

test("a town found by its name fills the place and the zone of the birth date", async () => {
  const { context, page } = await openPage(site());
  try {
    await page.fill("#IWEdit4", "1990");
    await page.selectOption("#IWComboBox1", { label: "June" });
    await page.fill("#IWEdit2", "1");
    await page.fill("#IWEdit11", "zur");
    await submit(page, () => page.press("#IWEdit11", "Enter"));
    const found = await page.locator("#IWComboBox4 option").allTextContents();
    assert.equal(found[1], "Zurich, Switzerland", "the most populous first");
    await choose(page, "IWComboBox4", { label: "Zurich, Switzerland" });
    assert.equal(await selectedText(page, "IWComboBox3"), "Switzerland");
    assert.equal(await page.inputValue("#IWEdit1"), "47.2200");
    assert.equal(await selectedText(page, "IWComboBox12"), "N");
    assert.equal(await page.inputValue("#IWEdit6"), "8.3300");
    assert.equal(await selectedText(page, "IWComboBox13"), "E");
    assert.equal(await page.inputValue("#IWEdit7"), "2.0000", "summer time on 1 June 1990");
    assert.equal(await selectedText(page, "IWComboBox14"), "E");

    await page.fill("#IWEdit11", "qqxz");
    await submit(page, () => page.press("#IWEdit11", "Enter"));
    assert.match(await page.getAttribute("#IWEdit11", "title"), /No town/);
  } finally {
    await context.close();
  }
});

test("a calculation offers its calendar file and lists its events in a table", async () => {
  const { context, page } = await openPage(site());
  try {
    await calculate(page);
    const picture = page.getByRole("img", { name: /^Personal Calendar \w+ \d+: \d+ events/ });
    await picture.waitFor();
    const table = page.getByRole("table", { name: /^Personal Calendar/ });
    await table.waitFor();
    assert.deepEqual(await table.getByRole("columnheader").allTextContents(), ["Day", "Time", "Event"]);
    const rows = await table.locator("tbody tr").count();
    assert.ok(rows > 20, `${rows} events listed`);
    const count = Number((await picture.getAttribute("alt")).match(/: (\d+) events/)[1]);
    assert.equal(rows, count, "the alt text counts the listed events");
    // Days head their groups of rows.
    assert.ok((await table.getByRole("rowheader").count()) >= 20);

    const download = page.waitForEvent("download");
    await page.click("#IWURL2");
    const file = await download;
    assert.match(file.suggestedFilename(), /^personal-calendar-[a-z]+-\d+\.ics$/);
    const ics = require("node:fs").readFileSync(await file.path(), "utf8");
    assert.ok(ics.startsWith("BEGIN:VCALENDAR\r\n"));
    assert.equal((ics.match(/\r\nBEGIN:VEVENT\r\n/g) || []).length, rows, "one event per listed line");

    const answer = await page.request.get(new URL("calendar.ics", page.url()).href);
    assert.equal(answer.headers()["content-type"], "text/calendar; charset=utf-8");
    assert.match(answer.headers()["content-disposition"], /^attachment; filename=/);

    // Once the session has expired, its file is gone: the address gives a
    // fresh page, never another visitor's calendar.
    await page.waitForTimeout(4500);
    const late = await page.request.get(new URL("calendar.ics", page.url()).href);
    assert.match(late.headers()["content-type"], /^text\/html/);
    assert.ok(!(await late.text()).includes("BEGIN:VCALENDAR"));
  } finally {
    await context.close();
  }
});
