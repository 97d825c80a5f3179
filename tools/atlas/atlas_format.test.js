'use strict';
// node --test tools/atlas  (needs no npm packages)
const test = require('node:test');
const assert = require('node:assert/strict');
const fmt = require('./atlas_format');
const zh = require('./zone_history');

test('scramble keys stay below 32 and keep printable text printable', () => {
  const line = 'Tirana 1E00 41N20 19E49@TIME1@418495~ !';
  for (let p = 1; p <= 5000; p++) assert.ok(fmt.scrambleKey(p) >= 1 && fmt.scrambleKey(p) <= 31);
  const stored = fmt.scrambleLine(line);
  assert.ok([...stored].every((b) => b >= 32 && b <= 127));
  assert.equal(fmt.unscrambleLine(stored), line);
  assert.notEqual(stored.toString('latin1'), line);
});

test('latitude and longitude words read back to the value rounded to the second', () => {
  const cases = [
    [41 + 20 / 60, 'N', 'S', '41N20', 412000],
    [19 + 49 / 60, 'E', 'W', '19E49', 194900],
    [40 + 42 / 60 + 30 / 3600, 'N', 'S', '40N4230', 404230],
    [-74, 'E', 'W', '74W00', -740000],
    [-(33 + 52 / 60 + 7 / 3600), 'N', 'S', '33S5207', -335207],
    [10.999999, 'N', 'S', '11N00', 110000], // seconds carry into minutes and degrees
    [-0.00001, 'E', 'W', '0E00', 0], // rounds to zero: no sign letter for nothing
    [-179.99999, 'E', 'W', '180W00', -1800000],
  ];
  for (const [deg, pos, neg, word, packed] of cases) {
    assert.equal(fmt.latLongWord(deg, pos, neg), word);
    assert.equal(fmt.parseLatLongText(word), packed);
  }
  assert.equal(fmt.parseLatLongText('35n41'), 354100);
  assert.equal(fmt.parseLatLongText('35N415'), null);
});

test('summer codes are kept only where the packed sum gives the total offset', () => {
  const cases = [
    // standard minutes, total minutes, kind, code, packed value read
    [0, 60, 'SZ', '0E00SZ', 100],
    [0, 120, 'DZ', '0E00DZ', 200],
    [-210, -150, 'SZ', '3W30SZ', -230], // Newfoundland: -3.30 + 1 = -2.30
    [-25, 35, 'SZ', '0E35ST', 35], // Dublin 1916: 0W25SZ would read 0.75
    [-30, 30, 'SZ', '0E30ST', 30],
    [330, 330, 'ST', '5E30ST', 530],
    [60, 90, 'ST', '1E30ST', 130], // half-hour saving
    [79, 79, 'LM', '1E19LM', null],
  ];
  for (const [std, total, kind, code, value] of cases) {
    assert.equal(fmt.zoneCode(std, total, kind), code);
    const read = fmt.parseZoneCode(code);
    assert.equal(read.zone, value, code);
  }
  assert.deepEqual(fmt.parseZoneCode('5W00ST'), { zone: -500, kind: 0 });
  assert.deepEqual(fmt.parseZoneCode('5W00SZ'), { zone: -400, kind: 1 });
  assert.deepEqual(fmt.parseZoneCode('2e30st'), { zone: 230, kind: 0 });
  assert.equal(fmt.parseZoneCode('ST'), null);
});

test('a town line reads back as the reader reads it', () => {
  const rules = ['TIME1=9E00ST', 'TIME12=1E00ST'];
  assert.deepEqual(fmt.readTownLine('Tokyo 9E00 35N41 139E45@TIME1@*', rules), {
    name: 'Tokyo 9E00',
    zone: 900,
    lat: 354100,
    lon: 1394500,
    rules: '9E00ST',
    extra: '',
  });
  assert.equal(fmt.readTownLine('San Jose 6W00 9N56 84W05@TIME 12@300', rules).rules, '1E00ST');
  assert.equal(fmt.readTownLine('Nowhere 41N20@TIME1@*', rules), null);
});

test('rule lists are read as dated entries; a missing blank makes the list unreadable', () => {
  const read = fmt.parseRuleList('1E00ST,3/25/1945 2E00ST');
  const days = read.map((e) => e.day);
  const at = (y, m, d) => read[fmt.entryAtDay(days, fmt.dayNumber(y, m, d))].code;
  assert.equal(at(1945, 3, 24), '1E00ST');
  assert.equal(at(1945, 3, 25), '1E00ST');
  assert.equal(at(1945, 3, 26), '2E00ST');
  assert.equal(fmt.parseRuleList('1E00ST,3/25/19452E00ST'), null);
  assert.equal(fmt.parseRuleList('1E00ST,3/25 2E00ST'), null);
});

test('a change is dated by its time on the clock that is ahead', () => {
  const ut = (y, m, d, h) => Date.UTC(y, m - 1, d, h) / 1000;
  const day = (y, m, d) => fmt.dayNumber(y, m, d);
  // 02:00 UT, 0 -> +1 h: 03:00 on the clock ahead, so noon of that day is new.
  assert.equal(fmt.changeDay(ut(1916, 5, 21, 2), 0, 3600), day(1916, 5, 20));
  // 11:00 UT, +1 h -> 0: 12:00 on the old clock, still written the day before.
  assert.equal(fmt.changeDay(ut(1950, 10, 1, 11), 3600, 0), day(1950, 9, 30));
  // 13:00 UT at offset 0: after noon, the change applies from the next day.
  assert.equal(fmt.changeDay(ut(1950, 10, 1, 13), 0, 0), day(1950, 10, 1));
  // Across the date line: 20:00 UT, -11 h -> +13 h is 09:00 next day ahead.
  assert.equal(fmt.changeDay(ut(2011, 12, 29, 20), -11 * 3600, 13 * 3600), day(2011, 12, 29));
});

test('zone periods become merged rule entries and are read right at local noon', () => {
  const ut = (y, m, d, h) => Date.UTC(y, m - 1, d, h) / 1000;
  const periods = [
    { start: null, offset: -1521, isdst: false, abbr: 'LMT' },
    { start: ut(1880, 8, 2, 0), offset: -1521, isdst: false, abbr: 'DMT' },
    { start: ut(1916, 5, 21, 2), offset: 2079, isdst: true, abbr: 'IST' },
    { start: ut(1916, 10, 1, 2), offset: 0, isdst: false, abbr: 'GMT' },
    { start: ut(1916, 10, 1, 3), offset: 0, isdst: false, abbr: 'WET' }, // same code: merged
    { start: ut(1940, 2, 25, 2), offset: 3600, isdst: true, abbr: 'BST' },
    { start: ut(1941, 5, 4, 1), offset: 7200, isdst: true, abbr: 'BDST' },
    // Two changes written on the same date: only the later one can be read.
    { start: ut(1941, 8, 10, 1), offset: 3600, isdst: true, abbr: 'BST' },
    { start: ut(1941, 8, 10, 6), offset: 0, isdst: false, abbr: 'GMT' },
    // A change at 11:30 UT into +1 h: local noon falls into the gap.
    { start: ut(1950, 4, 16, 11) + 1800, offset: 3600, isdst: true, abbr: 'BST' },
    { start: ut(1950, 10, 22, 2), offset: 0, isdst: false, abbr: 'GMT' },
  ];
  const entries = zh.ruleEntries(periods);
  assert.equal(
    fmt.ruleListText(entries),
    '0W25LM,8/1/1880 0W25ST,5/20/1916 0E35ST,9/30/1916 0E00ST,2/24/1940 0E00SZ,' +
      '5/3/1941 0E00DZ,8/9/1941 0E00ST,4/16/1950 0E00SZ,10/21/1950 0E00ST',
  );
  const first = fmt.dayNumber(1870, 1, 1);
  assert.equal(zh.wrongDays(periods, entries, first, fmt.dayNumber(1960, 1, 1)), 0);
  assert.equal(zh.periodAtLocalNoon(periods, fmt.dayNumber(1950, 4, 16), 0).period, 8);
  assert.equal(zh.periodAtLocalNoon(periods, fmt.dayNumber(1950, 4, 17), 0).period, 9);
  // Dated on the change's own date, a change before noon is a day late.
  const ownDate = (p, i) => Math.floor((p[i].start + Math.max(p[i - 1].offset, p[i].offset)) / fmt.DAY);
  assert.ok(zh.wrongDays(periods, zh.ruleEntries(periods, ownDate), first, fmt.dayNumber(1960, 1, 1)) > 0);
});

test('offsets round to the minute with ties to even', () => {
  assert.deepEqual([-2670, 25590, 1050, -75, -1521, 2079, -30, 90].map(zh.roundMinutes), [
    -44, 426, 18, -1, -25, 35, 0, 2,
  ]);
});
