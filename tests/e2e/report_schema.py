"""The reports the Windows program wrote under Wine, one per case folder, validated against
the schema.

Usage: report_schema.py SCHEMA WORK CASE...
"""
import json
import os
import sys

import jsonschema


def main(schema_path, work, cases):
    with open(schema_path) as schema:
        validator = jsonschema.Draft202012Validator(json.load(schema))
    failures = 0
    for case in cases:
        path = os.path.join(work, case, "report.json")
        try:
            with open(path) as data:
                validator.validate(json.load(data))
            print(f"{case}: report valid")
        except (OSError, ValueError, jsonschema.ValidationError) as error:
            print(f"{case}: {error}")
            failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2], sys.argv[3:]))
