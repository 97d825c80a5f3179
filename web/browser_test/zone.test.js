// The zone of the current location starts from the browser's own offset on
// a new page, written as the form writes zones; what the visitor posts then
// stands.
"use strict";
const { test } = require("node:test");
const assert = require("node:assert/strict");
const { siteForFile, choose, selectedText } = require("./helpers.js");

const site = siteForFile();

async function pageIn(timezoneId) {
  const context = await site().browser.newContext({ timezoneId });
  const page = await context.newPage();
  await page.goto(site().server.url);
  return { context, page };
}

const zones = [
  // The form's own default where the browser's offset is the same.
  { timezoneId: "Etc/GMT+5", text: "5", side: "W" },
  { timezoneId: "Etc/UTC", text: "0.0000", side: "W" },
  { timezoneId: "Etc/GMT-3", text: "3.0000", side: "E" },
  { timezoneId: "Asia/Kolkata", text: "5.3000", side: "E" },
  { timezoneId: "Asia/Kathmandu", text: "5.4500", side: "E" },
  { timezoneId: "Pacific/Marquesas", text: "9.3000", side: "W" },
];

for (const zone of zones) {
  test(`a browser in ${zone.timezoneId} starts at ${zone.text} ${zone.side}`, async () => {
    const { context, page } = await pageIn(zone.timezoneId);
    assert.equal(await page.inputValue("#IWEdit10"), zone.text);
    assert.equal(await selectedText(page, "IWComboBox20"), zone.side);
    assert.equal(await page.inputValue("#IWEdit7"), "5", "the birth zone is the form's");
    await context.close();
  });
}

test("once posted, the current zone is the visitor's, whatever the browser's offset", async () => {
  const { context, page } = await pageIn("Asia/Kolkata");
  await page.fill("#IWEdit10", "2");
  await choose(page, "IWComboBox2", { label: "Asia" });
  assert.equal(await page.inputValue("#IWEdit10"), "2");
  assert.equal(await selectedText(page, "IWComboBox20"), "E");
  await page.reload();
  assert.equal(await page.inputValue("#IWEdit10"), "2");
  await context.close();
});
