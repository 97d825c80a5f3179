// What the visitor typed is what is calculated, or the visitor is told: an
// impossible value is refused by the page, the commands and the API alike,
// naming its field or option; an odd one is read and said; the birth zone is
// the atlas's for the birth date on the form; Find town's single hit and no hit.
"use strict";
const assert = require("node:assert/strict");
const { execFile } = require("node:child_process");
const { test } = require("node:test");
const { promisify } = require("node:util");
const { siteForFile, openPage, submit, choose, calculate, selectedText, atlas } = require("./helpers.js");

const run = promisify(execFile);
const site = siteForFile();

// Each impossible value with what comes with it: the page's fields (control
// and text, or list and item), the option and the field's caption.
const impossible = [
  {
    option: "birth-day", caption: "Birth day", says: "February 1985 has 28 days",
    params: { "birth-year": "1985", "birth-month": "2", "birth-day": "29" },
    page: [["IWEdit4", "1985"], ["IWComboBox1", "1"], ["IWEdit2", "29"]],
  },
  {
    option: "birth-day", caption: "Birth day", says: "\"x\" is not a day",
    params: { "birth-day": "x" }, page: [["IWEdit2", "x"]],
  },
  {
    option: "birth-year", caption: "Birth year", says: "\"abc\" is not a year",
    params: { "birth-year": "abc" }, page: [["IWEdit4", "abc"]],
  },
  { option: "birth-month", caption: "Birth month", says: "not a month", params: { "birth-month": "x" } },
  {
    option: "birth-time", caption: "Birth time", says: "minutes run from 0 to 59",
    params: { "birth-time": "9:60" }, page: [["IWEdit3", "9:60"]],
  },
  {
    option: "birth-time", caption: "Birth time", says: "hours run from 0 to 23",
    params: { "birth-time": "25:99" }, page: [["IWEdit3", "25:99"]],
  },
  {
    option: "latitude", caption: "Latitude", says: "95 is beyond 90 degrees",
    params: { latitude: "95" }, page: [["IWEdit1", "95"]],
  },
  {
    option: "latitude", caption: "Latitude", says: "arc-minutes run from 0 to 59",
    params: { latitude: "40.60" }, page: [["IWEdit1", "40.60"]],
  },
  {
    option: "longitude", caption: "Longitude", says: "200 is beyond 180 degrees",
    params: { longitude: "200" }, page: [["IWEdit6", "200"]],
  },
  {
    option: "zone", caption: "Time Zone", says: "30 is beyond 15 hours",
    params: { zone: "30" }, page: [["IWEdit7", "30"]],
  },
];

const commandArgs = (params) => Object.entries(params).map(([k, v]) => `--${k}=${v}`);

test("an impossible value is refused by the page, chart, events, render and the API", async () => {
  const { page, context, dialogs } = await openPage(site());
  try {
    for (const c of impossible) {
      const what = `${c.option}=${JSON.stringify(c.params)}`;
      // The page (the month is a list: the browser cannot post another item).
      if (c.page) {
        await page.goto(site().server.url);
        for (const [id, value] of c.page) {
          if (id.startsWith("IWComboBox")) await page.selectOption(`#${id}`, value);
          else await page.fill(`#${id}`, value);
        }
        const alerted = dialogs.next();
        await submit(page, () => page.click("#IWButton1"));
        assert.equal(await alerted, `${c.caption}: ${await alertReason(c)}`, what);
        assert.equal(await page.locator("#IWImageFile1").isVisible(), false, what);
      }
      // The commands: exit 1, naming the option.
      for (const command of ["chart", "events", "render"]) {
        const result = await run(process.env.ORMI_BINARY, [command, ...commandArgs(c.params)]).then(
          () => ({ code: 0, stderr: "" }),
          (e) => ({ code: e.code, stderr: e.stderr }),
        );
        assert.equal(result.code, 1, `${command} ${what}`);
        assert.match(result.stderr, new RegExp(`--${c.option}: .*${escape(c.says)}`), `${command} ${what}`);
      }
      // The API: 400, naming the parameter.
      for (const endpoint of ["events", "chart"]) {
        const query = new URLSearchParams(c.params).toString();
        const answer = await fetch(`${site().server.url}api/v1/${endpoint}?${query}`);
        assert.equal(answer.status, 400, `${endpoint} ${what}`);
        const body = await answer.json();
        assert.equal(body.parameter, c.option, `${endpoint} ${what}`);
        assert.match(body.error, new RegExp(escape(c.says)));
      }
    }
  } finally {
    await context.close();
  }
});

function escape(text) {
  return text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
}

// The reason as the command states it (the page's alert has the same after the caption).
async function alertReason(c) {
  const e = await run(process.env.ORMI_BINARY, ["chart", ...commandArgs(c.params)]).catch((x) => x);
  const m = e.stderr.match(new RegExp(`--${c.option}: (.*)`));
  return m[1];
}

test("an odd time is read as the form reads it and said beside the picture, on stderr, in the API", async () => {
  const { page, context, dialogs } = await openPage(site());
  const notice = "Birth time 15:20 AM read as 3:20 AM; choose PM for 3:20 PM";
  try {
    await page.fill("#IWEdit3", "15:20");
    await page.selectOption("#IWComboBox8", { label: "AM" });
    await calculate(page);
    const said = page.getByRole("table", { name: "How your values were read" });
    assert.equal(await said.isVisible(), true);
    assert.deepEqual(await said.locator("tbody th, tbody td").allTextContents(), [
      "Birth time",
      notice.replace("Birth time ", ""),
    ]);
    const picture = await page.locator("#IWImageFile1").boundingBox();
    const box = await said.boundingBox();
    assert.ok(box.y >= picture.y + picture.height, "below the picture");
    assert.deepEqual(dialogs.seen, []);
    // A time as the 12-hour clock writes it: nothing to say.
    await page.fill("#IWEdit3", "3:20");
    await calculate(page);
    assert.equal(await said.isVisible(), false);
  } finally {
    await context.close();
  }
  const { stderr } = await run(process.env.ORMI_BINARY, ["chart", "--birth-time=15:20", "--birth-ampm=AM"]);
  assert.match(stderr, new RegExp(escape(`notice (--birth-time): ${notice}`)));
  const answer = await fetch(`${site().server.url}api/v1/chart?birth-time=15%3A20&birth-ampm=AM`);
  assert.equal(answer.status, 200);
  assert.deepEqual((await answer.json()).notices, [{ parameter: "birth-time", text: notice }]);
});

// The zone the atlas gives a town for a date, as the page writes it.
function atlasZone(region, country, town, date) {
  const p = atlas("place", region, country, town, "--date", date)[0];
  return `${p.zone} ${p.zone_side}`;
}

const shownZone = async (page) => `${await page.inputValue("#IWEdit7")} ${await selectedText(page, "IWComboBox14")}`;

async function typeDate(page, year, month, day) {
  await page.fill("#IWEdit4", year);
  await page.selectOption("#IWComboBox1", { label: month });
  await page.fill("#IWEdit2", day);
}

async function pickZurich(page) {
  await page.fill("#IWEdit11", "zurich");
  await submit(page, () => page.press("#IWEdit11", "Enter"));
}

async function pickMadrid(page) {
  await choose(page, "IWComboBox2", { label: "Europe - Spain" });
  await choose(page, "IWComboBox3", { label: "Madrid" });
  const line = atlas("towns", "Europe - Spain", "Madrid").find((t) => t.name === "Madrid").line;
  await choose(page, "IWComboBox4", { label: line });
}

const towns = [
  { name: "Zurich", pick: pickZurich, place: ["Europe", "Switzerland", "Zurich"], date: ["1985", "Jul", "14"], iso: "1985-07-14" },
  { name: "Madrid", pick: pickMadrid, place: ["Europe - Spain", "Madrid", "Madrid"], date: ["1940", "Jan", "15"], iso: "1940-01-15" },
];

test("the birth zone is the atlas's for the date on the form, whichever comes first", async () => {
  for (const t of towns) {
    const want = atlasZone(...t.place, t.iso);
    const today = new Date();
    const iso = today.toISOString().slice(0, 10);
    assert.notEqual(want, atlasZone(...t.place, iso), `${t.name}: the zone of ${t.iso} is not today's`);
    // The date first, then the town.
    {
      const { page, context, dialogs } = await openPage(site());
      await typeDate(page, ...t.date);
      await t.pick(page);
      assert.equal(await shownZone(page), want, `${t.name}: date, then town`);
      await calculate(page);
      assert.equal(await shownZone(page), want);
      assert.deepEqual(dialogs.seen, []);
      await context.close();
    }
    // The town first (today's zone), then the date: the calculation uses the
    // date's zone and shows it.
    {
      const { page, context, dialogs } = await openPage(site());
      await t.pick(page);
      assert.notEqual(await shownZone(page), want, `${t.name}: today's zone first`);
      await typeDate(page, ...t.date);
      await calculate(page);
      assert.equal(await shownZone(page), want, `${t.name}: town, then date`);
      // A zone the visitor types stays.
      await page.fill("#IWEdit7", "3");
      await typeDate(page, "2000", "Jan", "15");
      await calculate(page);
      assert.equal(await page.inputValue("#IWEdit7"), "3");
      assert.deepEqual(dialogs.seen, []);
      await context.close();
    }
  }
});

test("Find town: a single hit is chosen at once, no hit says so and empties the list", async () => {
  const { page, context, dialogs } = await openPage(site());
  try {
    await pickZurich(page);
    assert.equal(await page.locator("#IWLabel13").textContent(), "Found Zurich, Switzerland");
    assert.equal(await selectedText(page, "IWComboBox3"), "Switzerland");
    assert.match(await selectedText(page, "IWComboBox4"), /^Zurich /);
    assert.equal(await page.inputValue("#IWEdit1"), "47.2200");

    await page.fill("#IWEdit11", "zur");
    await submit(page, () => page.press("#IWEdit11", "Enter"));
    const found = await page.locator("#IWComboBox4 option").count();
    assert.ok(found > 2, "several towns");
    assert.match(await page.locator("#IWLabel13").textContent(), /towns found/);

    await page.fill("#IWEdit11", "qqxz");
    await submit(page, () => page.press("#IWEdit11", "Enter"));
    assert.equal(await page.locator("#IWLabel13").textContent(), "No town found");
    assert.deepEqual(await page.locator("#IWComboBox4 option").allTextContents(), ["-- No Selection --"]);
    assert.deepEqual(dialogs.seen, []);
  } finally {
    await context.close();
  }
});
