# SPDX-License-Identifier: Apache-2.0
"""docs/scenario.md lists exactly the keys the scenario reader takes, at each level (the file,
an adapter, a device, an identity change, a fault): the keys of its tables against the key lists the reader checks
in src/sim/scenario.cpp, so that neither a key the program wants nor one it refuses is
documented wrongly.

Usage: scenario_keys_test.py SCENARIO_MD SCENARIO_CPP
"""
import re
import sys
import unittest

DOC = READER = None


def documented():
    levels, level = {}, None
    with open(DOC, encoding="utf-8") as page:
        for line in page:
            heading = re.match(r"^## (.+)$", line)
            if heading:
                level = heading.group(1)
                levels[level] = set()
                continue
            row = re.match(r"^\| (`[^|]+`) \|", line)
            if row and level:
                levels[level].update(re.findall(r"`([A-Za-z0-9]+)`", row.group(1)))
    return {name: keys for name, keys in levels.items() if keys}


def read_by_the_program():
    with open(READER, encoding="utf-8") as source:
        text = source.read()
    lists = re.findall(r"checkKeys\(\s*\{([^}]*)\}", text)
    return [set(re.findall(r'"([A-Za-z0-9]+)"', keys)) for keys in lists]


class ScenarioKeys(unittest.TestCase):
    def test_every_level_lists_the_keys_the_reader_takes(self):
        doc = documented()
        kinds = ["The file", "An adapter", "A device", "An identity change", "A fault"]
        self.assertEqual(sorted(doc), sorted(kinds))
        reader = read_by_the_program()
        self.assertEqual(len(reader), len(kinds), "the reader checks the keys of each kind of object")
        for level, keys in doc.items():
            self.assertIn(keys, reader, f"{level}: {sorted(keys)}")


if __name__ == "__main__":
    DOC, READER = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
