// "to Print": the print-only lines show, the form hides, the picture moves up,
// and unticking puts everything back.
"use strict";
const { test } = require("node:test");
const assert = require("node:assert/strict");
const {
  siteForFile,
  openPage,
  submit,
  calculate,
  controlPlaces,
  assertNothingInjected,
} = require("./helpers.js");

const site = siteForFile();

const formControls = [
  "IWLabel9", "IWEdit4", "IWComboBox1", "IWEdit2", "IWLabel2", "IWEdit3", "IWComboBox8",
  "IWLabel3", "IWComboBox2", "IWLabel4", "IWComboBox3", "IWLabel5", "IWComboBox4",
  "IWEdit1", "IWComboBox12", "IWLabel6", "IWEdit6", "IWComboBox13", "IWLabel1", "IWEdit7",
  "IWComboBox14", "IWLabel8", "IWEdit10", "IWComboBox20", "IWButton1", "IWEdit8",
  "IWComboBox6", "IWLabel7", "IWLabel10", "CheckBox1", "CheckBox2", "CheckBox3", "CheckBox4",
  "CheckBox7", "CheckBox6", "IWCheckBox6", "IWCheckBox2", "IWCheckBox3", "IWCheckBox5", "IWCheckBox4",
  "IWComboBox11", "IWComboBox9", "IWEdit11", "IWLabel13", "IWLabel14",
  "IWLabel16", "IWLabel17",
];
const printLines = ["IWEdit5", "IWRectangle2", "IWURL1"];
const movers = [
  "IWComboBox7", "IWComboBox5", "IWCheckBox1", "IWImageFile1", "IWLabel11", "IWLabel12",
  "IWURL2", "IWTable1", "IWTable2", "IWLabel18", "IWURL3", "IWURL4", "IWLabel19",
];

const printBox = "#IWCheckBox1 input[type=checkbox]";
const toPrint = (page, on) =>
  submit(page, () => (on ? page.check(printBox) : page.uncheck(printBox)));

test("to Print shows the print lines, hides the form and moves the rest up 240 px", async () => {
  const { page, context, dialogs } = await openPage(site());
  await calculate(page);
  const start = await controlPlaces(page);
  assert.deepEqual(
    Object.keys(start).sort(),
    [...formControls, ...printLines, ...movers].sort(),
    "the page's controls",
  );
  const picture = await page.locator("#IWImageFile1").boundingBox();
  assert.deepEqual([picture.x, picture.y], [12, 327]);

  for (let round = 0; round < 2; ++round) {
    await toPrint(page, true);
    const printed = await controlPlaces(page);
    for (const id of formControls) {
      assert.equal(printed[id].shown, false, `${id} shows in print mode`);
    }
    for (const id of printLines) {
      assert.equal(printed[id].shown, true, `${id} hidden in print mode`);
      assert.deepEqual(printed[id], { ...start[id], shown: true }, id);
    }
    for (const id of movers) {
      const top = `${parseInt(start[id].top, 10) - 240}px`;
      assert.deepEqual(printed[id], { ...start[id], top }, id);
    }
    const moved = await page.locator("#IWImageFile1").boundingBox();
    assert.deepEqual(moved, { ...picture, y: 87 });
    assert.equal((await page.locator("#IWCheckBox1").boundingBox()).y, 61);
    assert.equal(await page.isChecked(printBox), true);
    assert.equal(await page.inputValue("#IWEdit5"), "Your Name");
    assert.equal(await page.locator("#IWRectangle2").textContent(), "Your personal calendar");
    const link = page.locator("#IWURL1");
    assert.equal(await link.textContent(), "https://calendar.example/");
    assert.equal(await link.getAttribute("href"), "https://calendar.example/");
    assert.equal(await link.getAttribute("target"), "_blank");

    await toPrint(page, false);
    assert.deepEqual(await controlPlaces(page), start, `after round ${round + 1}`);
    assert.deepEqual(await page.locator("#IWImageFile1").boundingBox(), picture);
  }
  assert.deepEqual(dialogs.seen, []);
  await context.close();
});

test("the name line keeps what was typed, markup included, as text", async () => {
  const { page, context, dialogs } = await openPage(site());
  await calculate(page);
  await toPrint(page, true);
  const name = `Ann "<script>alert(1)</script>" & <img src=x onerror=alert(2)>`;
  await page.fill("#IWEdit5", name);
  await toPrint(page, false);
  await toPrint(page, true);
  assert.equal(await page.inputValue("#IWEdit5"), name);
  await assertNothingInjected(page, dialogs);
  await context.close();
});
