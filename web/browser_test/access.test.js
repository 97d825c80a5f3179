// What assistive technology finds on the form, the result and the print
// page (axe-core's rules: no critical or serious violation), and the names
// fields and lists are announced by.
"use strict";
const { test } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const { siteForFile, openPage, submit, calculate } = require("./helpers.js");

const site = siteForFile();
const axeSource = fs.readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");

// axe-core's critical and serious violations on the page, one line each.
async function seriousViolations(page) {
  // Evaluated through the browser's debugging protocol, which the page's
  // script policy does not restrict.
  await page.evaluate(axeSource);
  const violations = await page.evaluate(async () => (await window.axe.run(document)).violations);
  return violations
    .filter((v) => v.impact === "critical" || v.impact === "serious")
    .map((v) => `${v.id} (${v.impact}): ${v.nodes.map((n) => n.target.join(" ")).join(", ")}`);
}

test("the form, the result and the print page have no critical or serious violation", async () => {
  const { page, context } = await openPage(site());
  assert.deepEqual(await seriousViolations(page), [], "the form");
  await calculate(page);
  assert.deepEqual(await seriousViolations(page), [], "the result");
  await submit(page, () => page.check("#IWCheckBox1 input[type=checkbox]"));
  assert.deepEqual(await seriousViolations(page), [], "print mode");
  await context.close();
});

test("fields and lists are named by their captions; one main landmark, one heading", async () => {
  const { page, context } = await openPage(site());
  const names = [
    ["IWEdit4", "Birth year"],
    ["IWComboBox1", "Birth month"],
    ["IWEdit2", "Birth day"],
    ["IWEdit3", "Time (HH:MM)"],
    ["IWComboBox2", "Region"],
    ["IWComboBox3", "Country"],
    ["IWComboBox4", "Town"],
    ["IWEdit11", "Find town"],
    ["IWEdit7", "Time Zone"],
    ["IWEdit10", "Time Zone for you current location"],
    ["IWComboBox7", "Font Size"],
    ["IWEdit8", "Calendar year"],
    ["IWComboBox6", "Calendar month"],
  ];
  for (const [id, name] of names) {
    const field = page.locator(`#${id}`);
    assert.equal(await page.getByLabel(name, { exact: true }).evaluate((e) => e.id), id, name);
    assert.ok(await field.isVisible(), id);
  }
  assert.equal(await page.getByRole("button", { name: "Calculate for" }).count(), 1);
  assert.equal(await page.getByRole("main").count(), 1);
  assert.equal(await page.getByRole("heading").count(), 1);
  assert.equal(await page.getByRole("status").count(), 2, "the two notices");
  await context.close();
});
