// The month's eclipses on the page: March 2025 has a total lunar eclipse on
// the 14th and a partial solar one on the 29th. With the Moon phases off,
// the phases' blue is drawn by the eclipse lines alone, so the picture's
// blue pixels show where they stand.
"use strict";
const assert = require("node:assert/strict");
const fs = require("node:fs");
const { test } = require("node:test");
const { siteForFile, openPage, calculate } = require("./helpers.js");

const site = siteForFile();

const eclipseBox = "#IWCheckBox6 input[type=checkbox]";
const moonPhasesBox = "#CheckBox7 input[type=checkbox]";

// The picture as the browser decoded it: its size and the places of its
// blue pixels (the phases' colour, with the edges the font smooths).
async function bluePixels(page) {
  return page.$eval("#IWImageFile1", async (img) => {
    await img.decode();
    const canvas = document.createElement("canvas");
    canvas.width = img.naturalWidth;
    canvas.height = img.naturalHeight;
    const context = canvas.getContext("2d");
    context.drawImage(img, 0, 0);
    const data = context.getImageData(0, 0, canvas.width, canvas.height).data;
    const places = [];
    for (let i = 0; i < data.length; i += 4)
      if (data[i + 2] > 180 && data[i] < 90 && data[i + 1] < 90)
        places.push([(i / 4) % canvas.width, Math.floor(i / 4 / canvas.width)]);
    return { width: canvas.width, height: canvas.height, places };
  });
}

// The readable list's rows as "day | time | event", the day carried down
// from the row that heads its group.
async function listedRows(page) {
  return page.$$eval("#IWTable1 tbody tr", (rows) => {
    let day = "";
    return rows.map((r) => {
      const head = r.querySelector("th");
      if (head) day = head.textContent.trim();
      return [day, ...[...r.querySelectorAll("td")].map((c) => c.textContent.trim())].join(" | ");
    });
  });
}

async function calendarFile(page) {
  const download = page.waitForEvent("download");
  await page.click("#IWURL2");
  return fs.readFileSync(await (await download).path(), "utf8");
}

test("March 2025's eclipses stand in the picture, the list and the calendar file", async () => {
  const { context, page } = await openPage(site());
  try {
    assert.deepEqual(await page.locator("#IWCheckBox6").boundingBox(), {
      x: 226, y: 277, width: 157, height: 21,
    });
    assert.equal(await page.isChecked(eclipseBox), true, "on by default");
    assert.match(await page.locator("#IWCheckBox6").textContent(), /Eclipses/);

    await page.fill("#IWEdit8", "2025");
    await page.selectOption("#IWComboBox6", { label: "Mar" });
    await page.fill("#IWEdit10", "0");
    await page.uncheck(moonPhasesBox);
    await calculate(page);

    const rows = await listedRows(page);
    const eclipses = rows.filter((r) => /eclipse/.test(r));
    assert.equal(eclipses.length, 2, rows.join("\n"));
    assert.match(eclipses[0], /14.*Total lunar eclipse, magnitude 1\.18/);
    assert.match(eclipses[1], /29.*Partial solar eclipse, magnitude 0\.938/);

    const ics = await calendarFile(page);
    assert.match(ics, /\r\nSUMMARY:Total lunar eclipse\\, magnitude 1\.18\r\n/);
    assert.match(ics, /\r\nSUMMARY:Partial solar eclipse\\, magnitude 0\.938\r\n/);
    assert.match(ics, /\r\nDTSTART:20250314T065[89]\d\dZ\r\n/);
    assert.equal((ics.match(/\r\nCATEGORIES:Eclipse\r\n/g) || []).length, 2);

    // March 2025 begins on a Saturday: the 14th is a Friday in the third
    // week, the 29th a Saturday in the fifth, so the two blue lines lie in
    // the right half, the 29th's lower and further right than the 14th's.
    const blue = await bluePixels(page);
    assert.ok(blue.places.length > 50, `${blue.places.length} blue pixels`);
    const ys = blue.places.map(([, y]) => y).sort((a, b) => a - b);
    let gap = 1;
    for (let i = 1; i < ys.length; ++i) if (ys[i] - ys[i - 1] > ys[gap] - ys[gap - 1]) gap = i;
    const upper = blue.places.filter(([, y]) => y < ys[gap]);
    const lower = blue.places.filter(([, y]) => y >= ys[gap]);
    assert.ok(ys[ys.length - 1] - ys[0] < blue.height / 2, "both lines within two weeks' rows");
    assert.ok(ys[gap] - ys[gap - 1] > blue.height / 8, "two lines two weeks apart");
    assert.ok(Math.min(...upper.map(([x]) => x)) > blue.width / 2, "the 14th in the right half");
    assert.ok(
      Math.min(...lower.map(([x]) => x)) > Math.max(...upper.map(([x]) => x)),
      "the 29th's line right of the 14th's",
    );

    // Without the box: no eclipse anywhere.
    await page.uncheck(eclipseBox);
    await calculate(page);
    assert.equal((await listedRows(page)).filter((r) => /eclipse/.test(r)).length, 0);
    assert.doesNotMatch(await calendarFile(page), /eclipse/);
    assert.equal((await bluePixels(page)).places.length, 0);
  } finally {
    await context.close();
  }
});
