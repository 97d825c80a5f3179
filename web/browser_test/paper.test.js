// Paper: print mode printed to PDF on A4 and US Letter landscape puts the
// month's picture whole on the first page, under the branding line and the
// name, and the readable list on the pages after it; no form controls, no
// calendar-file link, no untouched "Your Name". The pages are read back with
// poppler's tools (pdfinfo, pdftotext, pdftoppm). With ORMI_SCREENSHOTS
// naming a folder, each first page's picture goes there.
"use strict";
const { test } = require("node:test");
const assert = require("node:assert/strict");
const { execFileSync } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { siteForFile, openPage, submit, calculate, gifSize } = require("./helpers.js");

const site = siteForFile();

const pageCount = (pdf) =>
  Number(execFileSync("pdfinfo", [pdf], { encoding: "utf8" }).match(/^Pages:\s+(\d+)/m)[1]);
const pageText = (pdf, n) =>
  execFileSync("pdftotext", ["-layout", "-f", String(n), "-l", String(n), pdf, "-"], {
    encoding: "utf8",
  });

// Page n drawn in grey at `dpi` as { width, height, pixels } (binary PGM).
function pageGrey(pdf, n, dpi, folder) {
  const stem = path.join(folder, `page${n}`);
  execFileSync("pdftoppm", ["-gray", "-r", String(dpi), "-f", String(n), "-l", String(n),
    "-singlefile", pdf, stem]);
  const bytes = fs.readFileSync(`${stem}.pgm`);
  const header = bytes.toString("latin1", 0, 64).match(/^P5\s+(\d+)\s+(\d+)\s+255\s/);
  assert.ok(header, "a binary grey map");
  const [width, height] = [Number(header[1]), Number(header[2])];
  return { width, height, pixels: bytes.subarray(header[0].length) };
}

// The calendar's grid on a drawn page: the rows where a dark run spans more
// than half the page (its top and bottom lines), and that run's ends.
function gridBox({ width, height, pixels }) {
  let box = null;
  for (let y = 0; y < height; ++y) {
    let first = -1;
    let last = -1;
    for (let x = 0; x < width; ++x) {
      if (pixels[y * width + x] < 192) {
        if (first < 0) first = x;
        last = x;
      }
    }
    let dark = 0;
    for (let x = first; x >= 0 && x <= last; ++x) if (pixels[y * width + x] < 192) ++dark;
    if (dark > width / 2) {
      box = box ?? { top: y, left: first, right: last };
      box.bottom = y;
      box.left = Math.min(box.left, first);
      box.right = Math.max(box.right, last);
    }
  }
  return box;
}

const sizes = [
  { format: "A4", width: 297, height: 210 },
  { format: "Letter", width: 279.4, height: 215.9 },
];

test("print mode on A4 and Letter landscape: the picture whole on page 1, the list after", async () => {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), "ormi-paper-"));
  const { page, context } = await openPage(site());
  try {
    const name = await calculate(page);
    const gif = gifSize(fs.readFileSync(path.join(site().server.outputFolder, name)));
    await submit(page, () => page.check("#IWCheckBox1 input[type=checkbox]"));
    const firstDay = await page.locator("#IWTable1 tbody th").first().textContent();
    const lastEvent = await page.locator("#IWTable1 tbody tr:last-child td").last().textContent();
    const rows = await page.locator("#IWTable1 tbody tr").count();

    for (const size of sizes) {
      for (const typed of [null, "Ann Example"]) {
        if (typed) await page.fill("#IWEdit5", typed);
        const pdf = path.join(folder, `${size.format}.pdf`);
        await page.pdf({ path: pdf, format: size.format, landscape: true, printBackground: true });
        const what = `${size.format}${typed ? " with a name" : ""}`;

        const pages = pageCount(pdf);
        // A page of the list holds some thirty rows or more.
        assert.ok(pages >= 2 && pages <= 1 + Math.ceil(rows / 25), `${what}: ${pages} pages`);
        const first = pageText(pdf, 1);
        assert.match(first, /Your personal calendar/, `${what}: branding line`);
        assert.match(first, /https:\/\/calendar\.example\//, `${what}: site link`);
        if (typed) assert.match(first, /Ann Example/, `${what}: the name`);
        for (const absent of ["Your Name", "to Print", "Add to your calendar", "Font", firstDay]) {
          assert.ok(!first.includes(absent), `${what}: "${absent}" on the picture's page`);
        }
        assert.match(pageText(pdf, 2), new RegExp(`^\\s*Personal Calendar[^\\n]*\\n[\\s\\S]*${firstDay}`));
        assert.ok(pageText(pdf, pages).includes(lastEvent.trim()), `${what}: the list's end`);

        // The grid whole on the first page: inside the paper on every side,
        // as wide as most of the page, with the picture's own proportions.
        const dpi = 150;
        const grey = pageGrey(pdf, 1, dpi, folder);
        const box = gridBox(grey);
        assert.ok(box, `${what}: no grid on page 1`);
        assert.ok(box.left > 0 && box.right < grey.width - 1, `${what}: grid cut at a side`);
        assert.ok(box.top > grey.height * 0.05 && box.bottom < grey.height - 2,
          `${what}: grid cut at the bottom or under the heading lines`);
        // Scaled to the width the page leaves between its margins of 8 mm,
        // unless that would make it too tall for the page: then to the height.
        const gridWidth = box.right - box.left + 1;
        const gridHeight = box.bottom - box.top + 1;
        const printable = ((size.width - 16) / 25.4) * dpi;
        assert.ok(gridWidth > printable * 0.9 || gridHeight > grey.height * 0.75,
          `${what}: grid ${gridWidth} x ${gridHeight} px, ${printable} wide between the margins`);
        const ratio = gridWidth / gridHeight;
        const expected = (gif.width - 17) / (gif.height - 29);
        assert.ok(Math.abs(ratio / expected - 1) < 0.04, `${what}: grid ${ratio}, picture ${expected}`);
        if (process.env.ORMI_SCREENSHOTS) {
          execFileSync("pdftoppm", ["-png", "-r", "60", "-f", "1", "-l", "2", pdf,
            path.join(process.env.ORMI_SCREENSHOTS, `print-${what.replace(/ /g, "-")}`)]);
        }
      }
      await page.fill("#IWEdit5", "Your Name");
    }
  } finally {
    await context.close();
    fs.rmSync(folder, { recursive: true, force: true });
  }
});
