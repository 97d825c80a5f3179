// Phones: the same controls in one column, large enough to touch, nothing
// wider than the screen, no text under 12 CSS pixels; after a calculation
// the readable list first and the picture below it at the screen's width,
// drawn at twice the size for the phones' sharp screens.
// With ORMI_SCREENSHOTS naming a folder, each page's screenshot goes there.
"use strict";
const { test } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { siteForFile, calculate, watchDialogs, gifSize } = require("./helpers.js");

const site = siteForFile();

const phones = [
  { name: "390x844", viewport: { width: 390, height: 844 }, deviceScaleFactor: 3 },
  { name: "360x740", viewport: { width: 360, height: 740 }, deviceScaleFactor: 2 },
];

// What is wrong with the page's layout on a phone, one line each.
function layoutFaults(page) {
  return page.evaluate(() => {
    const faults = [];
    const width = window.innerWidth;
    if (document.documentElement.scrollWidth > width) {
      faults.push(`the page is ${document.documentElement.scrollWidth} px wide`);
    }
    const name = (e) => e.id || e.tagName + (e.className ? "." + e.className : "");
    const shown = (e) => e.checkVisibility() && e.getClientRects().length > 0;
    for (const e of document.querySelectorAll("main *")) {
      if (!shown(e)) continue;
      const r = e.getBoundingClientRect();
      const clipped = e.closest(".vh:not(label)");
      if (!clipped && (r.right > width + 0.5 || r.left < -0.5)) {
        faults.push(`${name(e)} spans ${r.left}..${r.right}`);
      }
      const text = Array.from(e.childNodes).some(
        (n) => n.nodeType === Node.TEXT_NODE && n.textContent.trim() !== "",
      );
      const size = parseFloat(getComputedStyle(e).fontSize);
      if ((text || e.matches("input, select")) && !clipped && size < 12) {
        faults.push(`${name(e)} has text of ${size} px`);
      }
      const target = e.matches(
        "input:not([type=hidden]):not([type=checkbox]), select, button, a, label.cb",
      );
      if (target && (r.width < 44 || r.height < 44)) {
        faults.push(`${name(e)} is ${r.width} x ${r.height} to touch`);
      }
    }
    return faults;
  });
}

// The shown controls' tops in page order: one column, each below the last.
function columnFaults(page) {
  return page.evaluate(() => {
    const faults = [];
    let bottom = -Infinity;
    for (const e of document.querySelectorAll("form .c")) {
      if (!e.checkVisibility() || e.matches("table, img")) continue;
      const r = e.getBoundingClientRect();
      if (r.top < bottom - 0.5) faults.push(`${e.id} stands beside the control before it`);
      bottom = r.bottom;
    }
    return faults;
  });
}

async function shoot(page, name) {
  const folder = process.env.ORMI_SCREENSHOTS;
  if (folder) await page.screenshot({ path: path.join(folder, `${name}.png`), fullPage: true });
}

for (const phone of phones) {
  test(`a phone of ${phone.name}: one column, touchable, nothing too wide or too small`, async () => {
    const context = await site().browser.newContext({
      viewport: phone.viewport,
      deviceScaleFactor: phone.deviceScaleFactor,
      isMobile: true,
      hasTouch: true,
    });
    const page = await context.newPage();
    const dialogs = watchDialogs(page);
    await page.goto(site().server.url);
    assert.equal(
      await page.getAttribute("meta[name=viewport]", "content"),
      "width=device-width, initial-scale=1",
    );
    assert.equal(await page.evaluate(() => window.innerWidth), phone.viewport.width);
    assert.deepEqual(await layoutFaults(page), [], "the form");
    assert.deepEqual(await columnFaults(page), [], "the form");
    await shoot(page, `phone-${phone.name}-form`);

    const name = await calculate(page);
    assert.deepEqual(await layoutFaults(page), [], "the result");
    assert.deepEqual(await columnFaults(page), [], "the result");
    const table = await page.locator("#IWTable1").boundingBox();
    const picture = await page.locator("#IWImageFile1").boundingBox();
    assert.ok(table.y + table.height <= picture.y, "the readable list comes before the picture");
    assert.ok(picture.width >= phone.viewport.width - 20, `picture ${picture.width} px wide`);
    // The list is a list of days, each day's lines below its heading.
    const day = page.locator("#IWTable1 tbody").first();
    const [heading, line] = [day.locator("th").first(), day.locator("td").first()];
    assert.ok((await heading.boundingBox()).y < (await line.boundingBox()).y, "day above its lines");
    // A sharp screen takes the picture drawn at twice the size.
    const drawn = await page.$eval("#IWImageFile1", async (img) => {
      await img.decode();
      return { src: img.currentSrc, width: img.naturalWidth, height: img.naturalHeight };
    });
    assert.match(new URL(drawn.src).pathname, /\/picture-2x\.gif$/);
    const plain = gifSize(fs.readFileSync(path.join(site().server.outputFolder, name)));
    // The browser gives the picture's size in CSS pixels: the plain one's.
    assert.deepEqual([drawn.width, drawn.height], [plain.width, plain.height]);
    const sharp = gifSize(Buffer.from(await (await page.request.get(drawn.src)).body()));
    assert.deepEqual(sharp, { width: 2 * plain.width, height: 2 * plain.height });
    const full = page.getByRole("link", { name: "Open the picture at full size" });
    assert.ok(await full.isVisible());
    assert.equal(path.basename(new URL(await full.getAttribute("href"), page.url()).pathname), name);
    await shoot(page, `phone-${phone.name}-result`);
    assert.deepEqual(dialogs.seen, []);
    await context.close();
  });
}

test("a wide screen shows no phone captions and no full-size link", async () => {
  const context = await site().browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  await page.goto(site().server.url);
  const name = await calculate(page);
  const src = await page.$eval("#IWImageFile1", async (img) => {
    await img.decode();
    return img.currentSrc;
  });
  assert.equal(path.basename(new URL(src).pathname), name, "the plain picture");
  const shown = await page.evaluate(() =>
    Array.from(document.querySelectorAll("label.vh, a.full"))
      .filter((e) => e.getBoundingClientRect().width > 1)
      .map((e) => e.textContent),
  );
  assert.deepEqual(shown, []);
  await shoot(page, "desktop-1280x800-result");
  await context.close();
});
