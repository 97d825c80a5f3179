// A new page's defaults and layout, and the Region, Country and Town lists.
"use strict";
const { test } = require("node:test");
const assert = require("node:assert/strict");
const { siteForFile, startSite, openPage, choose, selectedText, atlas } = require("./helpers.js");

const site = siteForFile();

// A country's name as the Country list shows it: cut to 18 characters.
const listedCountries = (region) =>
  atlas("countries", region).map(({ country: name }) =>
    name.length > 18 ? name.slice(0, 16) + ".." : name,
  );
const optionTexts = (page, id) =>
  page.$eval(`#${id}`, (e) => Array.from(e.options, (o) => o.text));

// The birth fields a page shows when it is made now on a clock `offset`
// minutes east of Greenwich: date, and time on the 12-hour clock.
function expectedDefaults(offset) {
  const now = new Date(Date.now() + offset * 60000);
  const hour = now.getUTCHours();
  const h = hour % 12 === 0 ? 12 : hour % 12;
  return {
    year: String(now.getUTCFullYear()),
    month: now.getUTCMonth(),
    day: String(now.getUTCDate()),
    time: `${h}:${String(now.getUTCMinutes()).padStart(2, "0")}`,
    amPm: hour >= 12 ? 1 : 0,
  };
}

// A server whose local clock is in the hour `hour`, in whole hours from
// Greenwich; the offset in minutes east.
async function startSiteInHour(hour) {
  let east = (((hour - new Date().getUTCHours()) % 24) + 24) % 24;
  if (east > 12) east -= 24;
  // The POSIX zone names the hours west of Greenwich.
  const saved = process.env.TZ;
  process.env.TZ = `TST${-east}`;
  try {
    return { site: await startSite(), offset: east * 60 };
  } finally {
    if (saved === undefined) delete process.env.TZ;
    else process.env.TZ = saved;
  }
}

const clocks = [
  { name: "the machine's local time" },
  { name: "the hour after midnight, as 12 AM", hour: 0 },
  { name: "the hour after noon, as 12 PM", hour: 12 },
];

for (const clock of clocks) {
  test(`a new page shows today's date and the time with AM/PM: ${clock.name}`, async () => {
    const own = clock.hour === undefined ? null : await startSiteInHour(clock.hour);
    const offset = own ? own.offset : -new Date().getTimezoneOffset();
    try {
      const before = expectedDefaults(offset);
      const { page, context } = await openPage(own ? own.site : site());
      const after = expectedDefaults(offset);
      const shown = await page.evaluate(() => ({
        year: document.getElementById("IWEdit4").value,
        calendarYear: document.getElementById("IWEdit8").value,
        month: document.getElementById("IWComboBox1").selectedIndex,
        calendarMonth: document.getElementById("IWComboBox6").selectedIndex,
        day: document.getElementById("IWEdit2").value,
        time: document.getElementById("IWEdit3").value,
        amPm: document.getElementById("IWComboBox8").selectedIndex,
      }));
      assert.equal(shown.calendarYear, shown.year);
      assert.equal(shown.calendarMonth, shown.month);
      const { year, month, day, time, amPm } = shown;
      const birth = { year, month, day, time, amPm };
      // The page was made between the two readings of the clock.
      assert.ok(
        [before, after].some((expected) => JSON.stringify(expected) === JSON.stringify(birth)),
        `page shows ${JSON.stringify(birth)}, ` +
          `the clock read ${JSON.stringify(before)} and ${JSON.stringify(after)}`,
      );
      assert.match(shown.time, /^(1[0-2]|[1-9]):[0-5]\d$/);
      await context.close();
    } finally {
      await own?.site.stop();
    }
  });
}

test("controls stand at their places; picture, print lines and to Print hidden", async () => {
  const { page, context } = await openPage(site());
  const places = [
    ["IWEdit4", 13, 24, 61, 23],
    ["IWComboBox1", 100, 24, 74, 21],
    ["IWComboBox2", 55, 62, 114, 21],
    ["IWComboBox4", 452, 61, 121, 21],
    ["IWEdit7", 395, 91, 52, 21],
    ["IWButton1", 354, 127, 175, 60],
    ["IWComboBox6", 544, 159, 74, 21],
    ["IWComboBox7", 197, 161, 150, 21],
    ["CheckBox7", 226, 234, 152, 21],
    ["IWCheckBox4", 418, 275, 169, 21],
    ["IWComboBox9", 418, 299, 196, 21],
    ["IWLabel11", 67, 344, 455, 24],
    ["IWLabel12", 20, 382, 526, 24],
  ];
  for (const [id, x, y, width, height] of places) {
    assert.deepEqual(await page.locator(`#${id}`).boundingBox(), { x, y, width, height }, id);
  }
  const hidden = [
    "IWImageFile1", "IWCheckBox1", "IWComboBox5", "IWEdit5", "IWRectangle2", "IWURL1",
  ];
  for (const id of hidden) {
    assert.equal(await page.locator(`#${id}`).isVisible(), false, `${id} shows`);
  }
  assert.equal(await page.locator("#IWButton1").textContent(), "Calculate for");
  assert.equal(await page.getAttribute("#IWButton1", "title"), "Calculate Chart");
  // The stored defaults of the place and the display choices.
  assert.equal(await page.inputValue("#IWEdit1"), "40.43");
  assert.equal(await selectedText(page, "IWComboBox13"), "W");
  assert.equal(await selectedText(page, "IWComboBox7"), "Medium font");
  assert.equal(await selectedText(page, "IWComboBox2"), "-- No Selection --");
  await context.close();
});

// Madrid's standard zone changed in 1940: a birth before then is on
// Greenwich time, one after it on Central European time (summer time in June).
const region = "Europe - Spain";
const country = "Madrid";
const births = [
  { year: "1930", month: 5, day: "15", date: "1930-06-15" },
  { year: "2000", month: 0, day: "15", date: "2000-01-15" },
  // An unreadable year is taken as 2006.
  { year: "abc", month: 5, day: "15", date: "2006-06-15" },
];

test("region, country and town fill the place with the zone of the birth date", async () => {
  const town = atlas("towns", region, country).find((t) => t.name === "Madrid");
  assert.ok(town, "Madrid is in the atlas");
  const zones = births.map((b) => atlas("place", region, country, "Madrid", "--date", b.date)[0]);
  const zoneText = (z) => `${z.zone} ${z.zone_side}`;
  assert.notEqual(zoneText(zones[0]), zoneText(zones[1]), "the zone changed between the births");

  for (const [i, birth] of births.entries()) {
    const { page, context, dialogs } = await openPage(site());
    await page.fill("#IWEdit4", birth.year);
    await page.selectOption("#IWComboBox1", String(birth.month));
    await page.fill("#IWEdit2", birth.day);

    await choose(page, "IWComboBox2", { label: region });
    assert.deepEqual(await optionTexts(page, "IWComboBox3"), [
      "-- No Selection --",
      ...listedCountries(region),
    ]);
    await choose(page, "IWComboBox3", { label: country });
    const towns = atlas("towns", region, country).map((t) => t.line);
    assert.deepEqual(await optionTexts(page, "IWComboBox4"), ["-- No Selection --", ...towns]);
    await choose(page, "IWComboBox4", { label: town.line });

    const want = zones[i];
    const shown = {
      latitude: await page.inputValue("#IWEdit1"),
      latitude_side: await selectedText(page, "IWComboBox12"),
      longitude: await page.inputValue("#IWEdit6"),
      longitude_side: await selectedText(page, "IWComboBox13"),
      zone: await page.inputValue("#IWEdit7"),
      zone_side: await selectedText(page, "IWComboBox14"),
    };
    const { latitude, latitude_side, longitude, longitude_side, zone, zone_side } = want;
    const place = { latitude, latitude_side, longitude, longitude_side, zone, zone_side };
    assert.deepEqual(shown, place, birth.date);
    // The birth date stays as typed.
    assert.equal(await page.inputValue("#IWEdit4"), birth.year);
    assert.equal(await page.inputValue("#IWEdit2"), birth.day);
    assert.deepEqual(dialogs.seen, []);
    await context.close();
  }
});

test("another region empties the Country and Town lists", async () => {
  const { page, context } = await openPage(site());
  await choose(page, "IWComboBox2", { label: region });
  await choose(page, "IWComboBox3", { label: country });
  await choose(page, "IWComboBox4", { index: 1 });
  await choose(page, "IWComboBox2", { label: "Africa" });
  assert.deepEqual(await optionTexts(page, "IWComboBox3"), [
    "-- No Selection --",
    ...listedCountries("Africa"),
  ]);
  assert.equal(await selectedText(page, "IWComboBox3"), "-- No Selection --");
  assert.deepEqual(await optionTexts(page, "IWComboBox4"), ["-- No Selection --"]);
  assert.equal(await selectedText(page, "IWComboBox2"), "Africa");
  await context.close();
});
