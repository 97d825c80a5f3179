"""Reads a metrics text with the prometheus_client package's parser, as a
scraper would, and prints one line per sample: "NAME{LABELS} VALUE" with the
labels sorted, after a line "family NAME TYPE" for each family. A text the
parser refuses is one line "error ..." and exit status 1."""
import sys

from prometheus_client.parser import text_string_to_metric_families


def main(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    try:
        for family in text_string_to_metric_families(text):
            print("family", family.name, family.type)
            for sample in family.samples:
                labels = ",".join(f"{k}={v}" for k, v in sorted(sample.labels.items()))
                print(f"{sample.name}{{{labels}}} {sample.value!r}")
    except Exception as e:  # the parser's errors have no common type
        print("error", type(e).__name__, e)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
