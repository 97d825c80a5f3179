'use strict';
// Zone histories from the system's tz database: the periods zdump lists for a
// zone, and the rule list the atlas stores for them.
const { execFile } = require('node:child_process');
const { promisify } = require('node:util');
const fmt = require('./atlas_format');

const execFileAsync = promisify(execFile);

const MONTHS = { Jan: 0, Feb: 1, Mar: 2, Apr: 3, May: 4, Jun: 5, Jul: 6, Aug: 7, Sep: 8, Oct: 9, Nov: 10, Dec: 11 };
const LINE =
  /^\S+\s+\w{3} (\w{3})\s+(\d+) (\d\d):(\d\d):(\d\d) (-?\d+) UT = .* (\S+) isdst=([01]) gmtoff=(-?\d+)$/;

// Periods of a zone from `zdump -v` output: [{ start (UT seconds, null for the
// first), offset (seconds east), isdst, abbr }]. zdump prints each change as
// the second before it and the second it takes effect.
function parsePeriods(text) {
  const periods = [];
  for (const line of text.split('\n')) {
    const m = LINE.exec(line);
    if (!m) continue;
    const t = Date.UTC(Number(m[6]), MONTHS[m[1]], Number(m[2]), Number(m[3]), Number(m[4]), Number(m[5])) / 1000;
    const state = { offset: Number(m[9]), isdst: m[8] === '1', abbr: m[7] };
    const last = periods[periods.length - 1];
    if (!last) periods.push({ start: null, ...state });
    else if (last.offset !== state.offset || last.isdst !== state.isdst || last.abbr !== state.abbr)
      periods.push({ start: t, ...state });
  }
  return periods;
}

// Periods of a zone without any change (such as Etc/UTC) come from its name.
function fixedPeriods(zone) {
  const m = /^Etc\/GMT([+-]\d+)$/.exec(zone);
  if (m) return [{ start: null, offset: -Number(m[1]) * 3600, isdst: false, abbr: zone }];
  if (/^(Etc\/)?(UTC|UCT|GMT|Zulu|Universal)$/.test(zone))
    return [{ start: null, offset: 0, isdst: false, abbr: 'UTC' }];
  return [];
}

async function zonePeriods(zone, zoneinfo) {
  const env = { ...process.env, TZDIR: zoneinfo };
  const { stdout } = await execFileAsync('zdump', ['-v', '-c', '1800,2041', zone], { env, maxBuffer: 1 << 24 });
  const periods = parsePeriods(stdout);
  return periods.length ? periods : fixedPeriods(zone);
}

// Offset in seconds to whole minutes, to nearest with ties to even (MMT of
// Monrovia, -0:44:30, becomes -0:44).
function roundMinutes(seconds) {
  const f = Math.floor(seconds / 60);
  const rest = seconds - f * 60;
  return rest > 30 || (rest === 30 && f % 2 !== 0) ? f + 1 : f;
}

// Standard offset under a summer-time period: the nearest standard period
// before it, else the nearest after it.
function standardOffset(periods, i) {
  for (let j = i - 1; j >= 0; j--) if (!periods[j].isdst) return periods[j].offset;
  for (let j = i + 1; j < periods.length; j++) if (!periods[j].isdst) return periods[j].offset;
  return periods[i].offset;
}

// Zone code of period i: LMT becomes LM; standard time (and any other named
// mean time) ST at the offset rounded to the minute; a saving of one or two
// hours SZ or DZ over the standard offset; any other saving (half hours,
// negative savings) ST at the total offset.
function periodCode(periods, i) {
  const p = periods[i];
  const total = roundMinutes(p.offset);
  if (p.abbr === 'LMT') return fmt.zoneCode(total, total, 'LM');
  if (!p.isdst) return fmt.zoneCode(total, total, 'ST');
  const std = standardOffset(periods, i);
  const saving = p.offset - std;
  const kind = saving === 3600 ? 'SZ' : saving === 7200 ? 'DZ' : 'ST';
  return fmt.zoneCode(roundMinutes(std), total, kind);
}

// Rule-list entries of a zone: [{ day (written day number, null first), code,
// period }]. Entries that come into force on the same day as a later one are
// never read and are dropped; consecutive equal codes are merged. `dayOf`
// dates change i; the default is the atlas's rule.
const atlasDay = (periods, i) => fmt.changeDay(periods[i].start, periods[i - 1].offset, periods[i].offset);

function ruleEntries(periods, dayOf = atlasDay) {
  const raw = periods.map((p, i) => ({
    day: i === 0 ? null : dayOf(periods, i),
    code: periodCode(periods, i),
    period: i,
  }));
  const out = [];
  for (const e of raw) {
    let last = out[out.length - 1];
    while (last && last.day !== null && e.day <= last.day) {
      out.pop();
      last = out[out.length - 1];
    }
    if (last && last.code === e.code) continue;
    out.push(e);
  }
  return out;
}

// Period in force at local noon of a day: the first period whose span holds
// noon on its own clock; when noon falls into a gap, the period before it.
function periodAtLocalNoon(periods, day, hint) {
  const noon = day * fmt.DAY + 43200;
  let k = hint;
  while (k + 1 < periods.length && periods[k + 1].start <= noon) k++;
  const lo = Math.max(0, k - 3);
  const hi = Math.min(periods.length - 1, k + 3);
  const span = (i) => [i === 0 ? -Infinity : periods[i].start, i + 1 < periods.length ? periods[i + 1].start : Infinity];
  for (let i = lo; i <= hi; i++) {
    const u = noon - periods[i].offset;
    const [s, e] = span(i);
    if (s <= u && u < e) return { period: i, hint: k };
  }
  for (let i = lo; i < hi; i++) {
    if (noon - periods[i].offset >= span(i)[1] && noon - periods[i + 1].offset < periods[i + 1].start)
      return { period: i, hint: k };
  }
  throw new Error(`no period at local noon of day ${day}`);
}

// Days from first to last (day numbers) on which the rule list, read back as
// text, gives (for noon of the date, as the reader picks its entry) another
// code than that of the zone in force at local noon.
function wrongDays(periods, entries, firstDay, lastDay) {
  const read = fmt.parseRuleList(fmt.ruleListText(entries));
  const days = read.map((e) => e.day);
  let wrong = 0;
  let hint = 0;
  for (let day = firstDay; day <= lastDay; day++) {
    const truth = periodAtLocalNoon(periods, day, hint);
    hint = truth.hint;
    if (read[fmt.entryAtDay(days, day)].code !== periodCode(periods, truth.period)) wrong++;
  }
  return wrong;
}

module.exports = { roundMinutes, parsePeriods, zonePeriods, periodCode, ruleEntries, periodAtLocalNoon, wrongDays };
