"""The calendar files and the feed in real calendar clients.

A server on the loopback address with a fixed clock and a key file of its
own: a month's .ics is imported by calcurse, khal and python3-icalendar, each
of which must find every event at the minute the API's `local` time names
(the page's rounding); the feed is subscribed with vdirsyncer (an http
storage synced into a folder) and read back with khal: every event of the
window is there. After the clock moves a month (the server started again,
with the same key file), a second sync adds the new month, drops the old one
and keeps the UIDs of the events that stay.

    python3 web/feed_clients_test.py <path of ormi_natal_calend>
"""
import datetime
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import urllib.error
import urllib.parse
import urllib.request

BINARY = None
# A person born 1962-06-14 2:30 PM in New York's zone, the calendar kept in
# UTC-5 (5 W): khal and calcurse show the times in Etc/GMT+5.
FIELDS = {"birth-year": "1962", "birth-month": "6", "birth-day": "14", "birth-time": "2:30",
          "birth-ampm": "PM", "house-ingress": "1", "transit-transit": "1"}
ZONE = "Etc/GMT+5"
CLEAN_ENV = {k: v for k, v in os.environ.items() if k.lower() not in
             ("http_proxy", "https_proxy", "all_proxy")}
# Every tool's clock and files in the test's own folders.
OPENER = urllib.request.build_opener(urllib.request.ProxyHandler({}))


class Server:
    def __init__(self, folder, clock):
        self.process = subprocess.Popen(
            [BINARY, "--port", "0", "--clock", clock,
             "--feed-key-file", os.path.join(folder, "keys", "feed.key"),
             "--output-folder", os.path.join(folder, "pictures")],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, env=CLEAN_ENV)
        line = self.process.stdout.readline()
        match = re.search(r"http://127\.0\.0\.1:(\d+)/", line)
        if not match:
            self.process.kill()
            raise RuntimeError("the server did not start: " + line)
        self.base = "http://127.0.0.1:%s" % match.group(1)

    def get(self, path, headers=None):
        request = urllib.request.Request(self.base + path, headers=headers or {})
        try:
            with OPENER.open(request, timeout=60) as answer:
                return answer.status, dict(answer.headers), answer.read()
        except urllib.error.HTTPError as e:
            return e.code, dict(e.headers), e.read()

    def post(self, path, fields):
        data = urllib.parse.urlencode(fields).encode()
        with OPENER.open(urllib.request.Request(self.base + path, data=data), timeout=60) as a:
            return json.loads(a.read())

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=30)
        self.process.stdout.close()


def month_entries(server, year, month):
    """What the API says the month's calendar holds: (local minute, text) of
    the visible events and the phase changes of the month's local days, and
    the local minutes at which void-of-course periods begin."""
    query = dict(FIELDS, year=str(year), month=str(month))
    status, _, body = server.get("/api/v1/events?" + urllib.parse.urlencode(query))
    assert status == 200, body
    prefix = "%04d-%02d-" % (year, month)
    entries, periods = set(), []
    for line in body.decode().splitlines():
        e = json.loads(line)
        if not e["local"].startswith(prefix):
            continue
        # Retrograde phases and transit spans are periods of their own.
        if e["kind"] in ("retrograde", "span"):
            continue
        if e["kind"] in ("phase", "eclipse") or e["visible"]:
            entries.add((e["local"], e["description"]))
        if e.get("voc_start"):
            periods.append(e["local"])
    return entries, periods


def khal_list(folder, calendar, start, end):
    config = os.path.join(folder, "khal.conf")
    with open(config, "w") as f:
        f.write("[calendars]\n[[feed]]\npath = %s\n[locale]\ntimeformat = %%H:%%M\n"
                "dateformat = %%Y-%%m-%%d\nlongdateformat = %%Y-%%m-%%d\n"
                "datetimeformat = %%Y-%%m-%%d %%H:%%M\nlongdatetimeformat = %%Y-%%m-%%d %%H:%%M\n"
                "local_timezone = %s\ndefault_timezone = %s\n" % (calendar, ZONE, ZONE))
    env = dict(CLEAN_ENV, HOME=folder, XDG_DATA_HOME=os.path.join(folder, "data"),
               XDG_CONFIG_HOME=os.path.join(folder, "config"))
    out = subprocess.run(["khal", "-c", config, "list", "--once", "-df", "", "-f",
                          "{start}|{title}", start, end],
                         capture_output=True, text=True, env=env, check=True).stdout
    return [tuple(line.split("|", 1)) for line in out.splitlines() if "|" in line]


def split_entries(listed):
    """(start, title) pairs of a client's list: the events and phases, and the
    starts of the void-of-course periods."""
    def period(title):
        # A retrograde phase or a transit's span ("... until ...", "...: from ...").
        return (" until " in title and not title.startswith("Moon void of course until ")) or \
            ": from " in title or ": exact " in title
    listed = [e for e in listed if not period(e[1])]
    events = {e for e in listed if not e[1].startswith("Moon void of course until ")}
    periods = sorted(e[0] for e in listed if e[1].startswith("Moon void of course until "))
    return events, periods


PERIOD_CATEGORIES = re.compile(r"^CATEGORIES:(Retrograde|Transit span)\r?$", re.M)


def events_of(text):
    """UID -> DTSTART of the events of iCalendar text, leaving out the
    retrograde phases and transit spans (periods the API lists its own way)."""
    found = {}
    for block in re.findall(r"BEGIN:VEVENT.*?END:VEVENT", text, re.S):
        if PERIOD_CATEGORIES.search(block):
            continue
        uid = re.search(r"^UID:(.*)$", block, re.M).group(1).strip()
        found[uid] = re.search(r"^DTSTART:(\d{8}T\d{4})", block, re.M).group(1)
    return found


def folder_events(folder):
    """UID -> DTSTART of the items vdirsyncer wrote."""
    found = {}
    for name in os.listdir(folder):
        with open(os.path.join(folder, name)) as f:
            found.update(events_of(f.read()))
    return found


class CalendarClients(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="ormi_feed_clients_")
        self.servers = []

    def tearDown(self):
        for s in self.servers:
            if s.process.poll() is None:
                s.stop()
        shutil.rmtree(self.folder, ignore_errors=True)

    def start(self, clock):
        s = Server(self.folder, clock)
        self.servers.append(s)
        return s

    def test_month_file_imports_whole_in_three_clients(self):
        server = self.start("2027-03-15T12:00:00Z")
        query = dict(FIELDS, year="2027", month="3", format="ics")
        status, headers, ics = server.get("/api/v1/events?" + urllib.parse.urlencode(query))
        self.assertEqual(status, 200)
        self.assertIn('filename="personal-calendar-mar-2027.ics"',
                      headers["Content-Disposition"])
        path = os.path.join(self.folder, "month.ics")
        with open(path, "wb") as f:
            f.write(ics)
        wanted, periods = month_entries(server, 2027, 3)
        total = ics.count(b"BEGIN:VEVENT")
        self.assertEqual(len(events_of(ics.decode())), len(wanted) + len(periods))
        self.assertNotIn(b"DURATION", ics)

        # python3-icalendar: every event, instants without an end.
        import icalendar
        zone = datetime.timezone(datetime.timedelta(hours=-5))
        calendar = icalendar.Calendar.from_ical(ics)
        read = []
        for e in calendar.walk("VEVENT"):
            if str(e.get("CATEGORIES").cats[0]) in ("Retrograde", "Transit span"):
                continue  # periods, as the void-of-course ones
            start = e.decoded("DTSTART").astimezone(zone).strftime("%Y-%m-%d %H:%M")
            read.append((start, str(e.get("SUMMARY"))))
            if not str(e.get("SUMMARY")).startswith("Moon void of course"):
                self.assertNotIn("DTEND", e)
        events, starts = split_entries(read)
        self.assertEqual(events, wanted)
        self.assertEqual(starts, sorted(periods))

        # calcurse: every event imported as an appointment, none skipped.
        store = os.path.join(self.folder, "calcurse")
        os.mkdir(store)
        env = dict(CLEAN_ENV, TZ=ZONE, HOME=self.folder)
        report = subprocess.run(["calcurse", "-D", store, "-i", path], capture_output=True,
                                text=True, env=env, check=True).stdout
        self.assertIn("%d apps / 0 events / 0 todos / 0 skipped" % total, report)
        shown = subprocess.run(["calcurse", "-D", store, "-Q", "--from", "03/01/2027", "--days",
                                "31", "--format-apt", "%(start:%Y-%m-%d %H:%M)|%m\\n"],
                               capture_output=True, text=True, env=env, check=True).stdout
        listed = {tuple(l.split("|", 1)) for l in shown.splitlines() if "|" in l}
        self.assertTrue(wanted <= listed, sorted(wanted - listed)[:5])

        # khal: the same.
        calendar_folder = os.path.join(self.folder, "khal-month")
        os.mkdir(calendar_folder)
        shutil.copy(path, os.path.join(calendar_folder, "month.ics"))
        # khal reads one event per file: vdirsyncer's folder is the usual
        # way there; a file of many events is split here as an import would.
        for n, block in enumerate(re.findall(rb"BEGIN:VEVENT.*?END:VEVENT\r\n", ics, re.S)):
            with open(os.path.join(calendar_folder, "%d.ics" % n), "wb") as f:
                f.write(b"BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//t//t//EN\r\n" + block +
                        b"END:VCALENDAR\r\n")
        os.remove(os.path.join(calendar_folder, "month.ics"))
        events, starts = split_entries(khal_list(self.folder, calendar_folder, "2027-03-01",
                                                 "2027-03-31"))
        self.assertEqual(events, wanted)
        self.assertEqual(starts, sorted(periods))

    def test_vdirsyncer_subscription_follows_the_months(self):
        server = self.start("2027-03-15T12:00:00Z")
        address = server.post("/api/v1/feed-token", FIELDS)
        self.assertTrue(address["webcal"].startswith("webcal://"))
        feed = address["feed"]
        path = urllib.parse.urlparse(feed).path

        # Conditional requests: the same bytes again, and 304 for either
        # validator.
        status, headers, body = server.get(path)
        self.assertEqual(status, 200)
        self.assertRegex(headers["Cache-Control"], r"max-age=\d{4,5}")
        self.assertEqual(server.get(path, {"If-None-Match": headers["ETag"]})[0], 304)
        self.assertEqual(server.get(path, {"If-Modified-Since": headers["Last-Modified"]})[0], 304)
        self.assertEqual(server.get(path)[2], body)
        self.assertEqual(server.get("/api/v1/feed/" + path.split("/")[-1])[2], body)

        local = os.path.join(self.folder, "calendar")
        status_folder = os.path.join(self.folder, "status")
        os.mkdir(local)
        config = os.path.join(self.folder, "vdirsyncer.conf")

        # The http storage gives each item a UID of its own, a hash of its
        # content without UID and DTSTAMP; so do the feed's UIDs, checked on
        # the feed's own bytes below.
        def sync(url):
            with open(config, "w") as f:
                f.write('[general]\nstatus_path = "%s/"\n[pair feed]\na = "remote"\nb = "local"\n'
                        'collections = null\nconflict_resolution = "a wins"\n'
                        '[storage remote]\ntype = "http"\nurl = "%s"\n'
                        '[storage local]\ntype = "filesystem"\npath = "%s/"\nfileext = ".ics"\n'
                        % (status_folder, url, local))
            env = dict(CLEAN_ENV, HOME=self.folder)
            for command in ("discover", "sync"):
                subprocess.run(["vdirsyncer", "-c", config, command], capture_output=True,
                               env=env, check=True, timeout=120)

        def window(months):
            entries, periods = set(), []
            for year, month in months:
                e, p = month_entries(server, year, month)
                entries |= e
                periods += p
            return entries, sorted(periods)

        sync(feed)
        wanted, periods = window([(2027, 2), (2027, 3), (2027, 4), (2027, 5)])
        events, starts = split_entries(khal_list(self.folder, local, "2027-02-01", "2027-05-31"))
        self.assertEqual(events, wanted)
        self.assertEqual(starts, periods)
        first = folder_events(local)
        self.assertEqual(len(first), len(wanted) + len(periods))
        first_feed = events_of(body.decode())

        # A month later, on a server started again with the same key file.
        server.stop()
        server = self.start("2027-04-10T12:00:00Z")
        sync(feed.replace(urllib.parse.urlparse(feed).netloc,
                          urllib.parse.urlparse(server.base).netloc))
        wanted, periods = window([(2027, 3), (2027, 4), (2027, 5), (2027, 6)])
        events, starts = split_entries(khal_list(self.folder, local, "2027-02-01", "2027-06-30"))
        self.assertEqual(events, wanted)
        self.assertEqual(starts, periods)
        second = folder_events(local)
        self.assertTrue(any(s.startswith("202706") for s in second.values()))
        self.assertFalse(any(s.startswith("202702") for s in second.values()))
        self.assertEqual(len(second), len(wanted) + len(periods))
        # Every event of March to May kept its UID (and its minute), in the
        # folder and in the feed.
        second_feed = events_of(server.get(path)[2].decode())
        def local_month(start):
            utc = datetime.datetime.strptime(start, "%Y%m%dT%H%M")
            return (utc - datetime.timedelta(hours=5)).strftime("%Y%m")

        for before, after in ((first, second), (first_feed, second_feed)):
            stayed = {u: s for u, s in before.items()
                      if local_month(s) in ("202703", "202704", "202705")}
            self.assertGreater(len(stayed), 300)
            for uid, start in stayed.items():
                self.assertEqual(after.get(uid), start, uid)


if __name__ == "__main__":
    BINARY = os.path.abspath(sys.argv.pop(1))
    unittest.main()
