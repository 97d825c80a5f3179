"""Reads an iCalendar file with the icalendar package, as a calendar app's
import would, and prints what it found: a line per problem ("error ..."), the
calendar's properties ("calendar NAME VALUE") and one tab-separated line per
event: UID, DTSTAMP, DTSTART, DTEND or "", DURATION in seconds or "", SUMMARY
and the CATEGORIES joined by "|". Times are printed as YYYYMMDDTHHMMSSZ."""
import datetime
import sys

import icalendar


def utc(value):
    if not isinstance(value, datetime.datetime) or value.utcoffset() != datetime.timedelta(0):
        return "not-utc:" + repr(value)
    return value.strftime("%Y%m%dT%H%M%SZ")


def main(path):
    with open(path, "rb") as f:
        data = f.read()
    calendar = icalendar.Calendar.from_ical(data)
    for component in calendar.walk():
        for error in getattr(component, "errors", []):
            print("error", component.name, error)
    for name in ("PRODID", "VERSION", "CALSCALE", "METHOD", "X-WR-CALNAME"):
        if name not in calendar:
            print("error calendar lacks", name)
        else:
            print("calendar", name, str(calendar[name]))
    for event in calendar.walk("VEVENT"):
        for name in ("UID", "DTSTAMP", "DTSTART"):
            if name not in event:
                print("error event lacks", name)
        if "DTEND" in event and "DURATION" in event:
            print("error event has both DTEND and DURATION")
        end = utc(event.decoded("DTEND")) if "DTEND" in event else ""
        duration = str(int(event.decoded("DURATION").total_seconds())) if "DURATION" in event else ""
        categories = event.get("CATEGORIES")
        cats = "|".join(str(c) for c in categories.cats) if categories is not None else ""
        print("\t".join([str(event.get("UID")), utc(event.decoded("DTSTAMP")),
                         utc(event.decoded("DTSTART")), end, duration,
                         str(event.get("SUMMARY")), cats]))


if __name__ == "__main__":
    main(sys.argv[1])
