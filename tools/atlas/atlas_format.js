'use strict';
// The atlas file formats as the program reads them: the line scramble of
// towns.nd, the latitude/longitude and zone words of a town line, zone codes,
// rule lists and the dating of zone changes. The read-side functions mirror
// the program's reader so the builder can prove every line reads back as
// written. Packed values are kept as integers: zones in hundredths (H.MM),
// latitudes and longitudes in ten-thousandths (D.MMSS).

// Key byte for the 1-based position p of a towns.nd line: always 1..31, so a
// printable character stays printable and no line break can arise.
function scrambleKey(p) {
  return 1 + (((p - 1) * 11 + 5) % 31);
}

// Scrambles (or, being an exclusive-or, unscrambles) one line without its
// terminator; the text is single-byte.
function scrambleLine(text) {
  const bytes = Buffer.from(text, 'latin1');
  for (let i = 0; i < bytes.length; i++) bytes[i] ^= scrambleKey(i + 1);
  return bytes;
}

function unscrambleLine(bytes) {
  const out = Buffer.from(bytes);
  for (let i = 0; i < out.length; i++) out[i] ^= scrambleKey(i + 1);
  return out.toString('latin1');
}

// Packed hundredths of a zone offset given in whole minutes east of UT.
function packedZoneOfMinutes(minutes) {
  const a = Math.abs(minutes);
  const packed = Math.floor(a / 60) * 100 + (a % 60);
  return minutes < 0 ? -packed : packed;
}

// Zone word such as 1E00, 5W30, 0E00.
function zoneWord(minutes) {
  const a = Math.abs(minutes);
  const mm = String(a % 60).padStart(2, '0');
  return `${Math.floor(a / 60)}${minutes < 0 ? 'W' : 'E'}${mm}`;
}

const KIND_HOURS = { SZ: 1, DZ: 2 };

// Zone code of a period: the kind letters after the zone word. A summer (SZ)
// or double summer (DZ) code is kept only when the reader's packed arithmetic
// (zone word + 1 or + 2) gives the total offset; otherwise, as for 0W25SZ, the
// period is written as standard time at its total offset.
function zoneCode(standardMinutes, totalMinutes, kind) {
  if (kind === 'LM') return `${zoneWord(totalMinutes)}LM`;
  if (kind in KIND_HOURS) {
    const packed = packedZoneOfMinutes(standardMinutes) + 100 * KIND_HOURS[kind];
    if (packed === packedZoneOfMinutes(totalMinutes)) return `${zoneWord(standardMinutes)}${kind}`;
  }
  return `${zoneWord(totalMinutes)}ST`;
}

// Latitude or longitude word from decimal degrees, rounded to the second:
// 41N20, 19E49, 40N4230, 74W00.
function latLongWord(degrees, positive, negative) {
  let seconds = Math.round(Math.abs(degrees) * 3600);
  const d = Math.floor(seconds / 3600);
  seconds -= d * 3600;
  const m = Math.floor(seconds / 60);
  const s = seconds - m * 60;
  const letter = degrees < 0 && (d > 0 || m > 0 || s > 0) ? negative : positive;
  const mm = String(m).padStart(2, '0');
  return `${d}${letter}${mm}${s ? String(s).padStart(2, '0') : ''}`;
}

// ---- reader side --------------------------------------------------------

// Integer reading as the reader does it: trailing blanks removed, leading
// blanks and a sign accepted.
function parseInteger(text) {
  const m = /^ *([+-]?\d+)$/.exec(text.replace(/ +$/, ''));
  return m ? Number(m[1]) : null;
}

// The two parts of a word around its letters (in capitals), null unless
// there are exactly two.
function splitAtLetters(word, letters) {
  const parts = word.split(letters).filter((p) => p.length > 0);
  return parts.length === 2 ? parts : null;
}

// Latitude/longitude word to packed ten-thousandths, null when unreadable.
// (Words without N, S, E, W are plain reals in the reader; the builder never
// writes them.)
function parseLatLongText(word) {
  const w = word.toUpperCase();
  const parts = splitAtLetters(w, /[NSEW]/);
  if (!parts || parseInteger(parts[0]) === null || !/^(\d\d|\d{4})$/.test(parts[1])) return null;
  const packed = parseInteger(parts[0]) * 10000 + Number(parts[1]) * (parts[1].length === 2 ? 100 : 1);
  return w.includes('S') || w.includes('W') ? -packed : packed;
}

// Zone word to packed hundredths, null when unreadable.
function parseZoneField(word) {
  const w = word.toUpperCase();
  const parts = splitAtLetters(w, /[EW]/);
  const [h, m] = parts ? parts.map(parseInteger) : [null, null];
  if (h === null || m === null) return null;
  return w.includes('W') ? -(h * 100 + m) : h * 100 + m;
}

const KIND_NUMBERS = { ST: 0, SZ: 1, AR: 2, DZ: 3, LM: 4 };

// Zone code to { zone (packed hundredths, null for LM), kind }, null when
// unreadable. LM's value depends on the town's longitude and is left null.
function parseZoneCode(code) {
  const c = code.toUpperCase();
  if (c.length <= 2) return null;
  const letters = c.slice(-2);
  const zone = parseZoneField(c.slice(0, -2));
  if (zone === null) return null;
  const kind = letters in KIND_NUMBERS ? KIND_NUMBERS[letters] : 0;
  if (kind === 4) return { zone: null, kind };
  const add = kind === 1 || kind === 2 ? 100 : kind === 3 ? 200 : 0;
  return { zone: zone + add, kind };
}

// Words of a text split at codes 0..32.
function words(text) {
  return text.split(/[\x00-\x20]+/).filter((w) => w.length > 0);
}

// Town name as the reader shows it: the first field before its second-to-last
// word, trailing blanks removed (so it keeps the standard-zone word).
function townName(field) {
  const w = field.split(/ +/).filter((x) => x.length > 0);
  if (w.length < 3) return field.replace(/ +$/, '');
  let pos = -1;
  const re = /[^ ]+/g;
  for (let k = 0, m; (m = re.exec(field)); k++) {
    if (k === w.length - 2) {
      pos = m.index;
      break;
    }
  }
  return field.slice(0, pos).replace(/ +$/, '');
}

// Rule list of a town's rule field: an inline list, or the TIMEn= rule line it
// names.
function zoneRulesOf(field, ruleLines) {
  const key = field.replace(/ /g, '').toUpperCase();
  if (!key.includes('TIME')) return field;
  const line = ruleLines.find((l) => l.includes(`${key}=`));
  return line === undefined ? '' : line.split('=')[1];
}

// A town line read back: { name, zone, lat, lon, rules, extra } or null.
function readTownLine(line, ruleLines) {
  const fields = line.split('@');
  let first = fields[0].slice(0, 100);
  const name = townName(first);
  for (let i = 0; i < 12 && first.length > 4 && first.endsWith(' '); i++) first = first.slice(0, -1);
  const w = words(first);
  if (w.length < 3) return null;
  const lat = parseLatLongText(w[w.length - 2]);
  const lon = parseLatLongText(w[w.length - 1]);
  if (lat === null || lon === null) return null;
  return {
    name,
    zone: parseZoneField(w[w.length - 3]),
    lat,
    lon,
    rules: zoneRulesOf(fields[1] ?? '', ruleLines),
    extra: fields[2] === '*' ? '' : fields[2] ?? '',
  };
}

// ---- dating -------------------------------------------------------------

const DAY = 86400;

function dayNumber(y, m, d) {
  return Math.floor(Date.UTC(y, m - 1, d) / 1000 / DAY);
}

function dateOfDay(day) {
  const t = new Date(day * DAY * 1000);
  return { y: t.getUTCFullYear(), m: t.getUTCMonth() + 1, d: t.getUTCDate() };
}

// Day number written for a change at UT second t between offsets (seconds)
// before and after. L is the change on the clock that is ahead; the written
// date is L's date minus one day when L is at or before 12:00, else L's date.
// The reader applies a change from the day after its written date (it
// compares noon of the written date with noon of the birth date), so the
// zone read for a date is the one in force at local noon of that date.
function changeDay(t, offsetBefore, offsetAfter) {
  const local = t + Math.max(offsetBefore, offsetAfter);
  const day = Math.floor(local / DAY);
  return local - day * DAY <= 12 * 3600 ? day - 1 : day;
}

// Index of the rule-list entry the reader picks for a date (day number): the
// last entry whose written day is before it, else the first.
function entryAtDay(entryDays, day) {
  let lo = 1;
  let hi = entryDays.length - 1;
  let found = 0;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    if (entryDays[mid] < day) {
      found = mid;
      lo = mid + 1;
    } else hi = mid - 1;
  }
  return found;
}

function ruleListText(entries) {
  return entries
    .map((e, i) => {
      if (i === 0) return e.code;
      const { y, m, d } = dateOfDay(e.day);
      return `${m}/${d}/${y} ${e.code}`;
    })
    .join(',');
}

// Rule list read back as the reader reads it: [{ day (null for the first
// entry), code }], or null when any entry is unreadable.
function parseRuleList(list) {
  const entries = [];
  for (const [i, entry] of list.split(',').entries()) {
    if (i === 0) {
      const code = entry.replace(/ /g, '');
      if (!parseZoneCode(code)) return null;
      entries.push({ day: null, code });
      continue;
    }
    const w = entry.split(' ').filter((x) => x.length > 0);
    const date = (w[0] ?? '').split('/').map(parseInteger);
    if (w.length < 2 || !parseZoneCode(w[1]) || date.length !== 3 || date.includes(null)) return null;
    entries.push({ day: dayNumber(date[2], date[0], date[1]), code: w[1] });
  }
  return entries;
}

module.exports = {
  parseRuleList,
  scrambleKey,
  scrambleLine,
  unscrambleLine,
  packedZoneOfMinutes,
  zoneWord,
  zoneCode,
  latLongWord,
  parseLatLongText,
  parseZoneField,
  parseZoneCode,
  townName,
  zoneRulesOf,
  readTownLine,
  words,
  DAY,
  dayNumber,
  dateOfDay,
  changeDay,
  entryAtDay,
  ruleListText,
};
