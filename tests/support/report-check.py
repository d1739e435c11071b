# SPDX-License-Identifier: GPL-3.0-or-later
# What a script makes of a report, for the tests:
#   report-check.py schema SCHEMA REPORT.json   validates the document; the errors on stderr, exit 1
#   report-check.py csv REPORT.csv              the rows as Python's csv module reads them, as JSON
import csv
import json
import sys

if sys.argv[1] == "schema":
    import jsonschema

    with open(sys.argv[2], encoding="utf-8") as f:
        schema = json.load(f)
    with open(sys.argv[3], encoding="utf-8") as f:
        document = json.load(f)
    validator = jsonschema.Draft202012Validator(schema)
    validator.check_schema(schema)
    errors = list(validator.iter_errors(document))
    for error in errors:
        print("%s: %s" % ("/".join(str(p) for p in error.absolute_path), error.message), file=sys.stderr)
    sys.exit(1 if errors else 0)

if sys.argv[1] == "csv":
    # newline="" as the module asks, so that quoted line ends and CR LF are its to read.
    with open(sys.argv[2], encoding="utf-8", newline="") as f:
        rows = list(csv.reader(f, strict=True))
    json.dump(rows, sys.stdout)
    sys.exit(0)

sys.exit(2)
