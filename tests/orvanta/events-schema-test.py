#!/usr/bin/env python3
"""orvanta-cli's JSON events against docs/events.schema.json and docs/cli.md, from real batches.

Every line of a few batches (one after another with a failure, several at once with a skipped item, a batch
stopped by SIGTERM, items in worker processes) and of --list-scenes --json must match the schema; the events come in the order docs/cli.md
gives; and the schema and docs/cli.md's tables name the same fields for every event.

Arguments: orvanta-cli, the core's home, the preset scene file, the schema, docs/cli.md.
"""

import json
import os
import re
import signal
import subprocess
import sys
import tempfile

import jsonschema

cli, core_home, presets, schema_path, doc_path = sys.argv[1:6]
schema = json.load(open(schema_path, encoding="utf-8"))
validator = jsonschema.Draft202012Validator(schema)
jsonschema.Draft202012Validator.check_schema(schema)
ITEM_EVENTS = {"skipped", "started", "outputResolved", "progress", "completed", "failed"}
OUTCOMES = {"skipped", "completed", "failed"}
failures = []


def check(condition, text):
    if not condition:
        failures.append(text)


def environment(folder):
    return dict(os.environ, QUORVEXPRO_HOME=core_home, LOCALAPPDATA=os.path.join(folder, "data"),
                ASAN_OPTIONS="detect_leaks=0")


def run(folder, arguments, stop_at=None):
    """The events of one run; stop_at: the event after which SIGTERM stops the batch."""
    command = [cli, "--scenes", presets, "--json"] + arguments
    process = subprocess.Popen(command, cwd=folder, env=environment(folder), stdout=subprocess.PIPE, text=True)
    events = []
    for line in process.stdout:
        event = json.loads(line)
        events.append(event)
        if stop_at and event["event"] == stop_at:
            process.send_signal(signal.SIGTERM)
            stop_at = None
    return events, process.wait()


def definition(name):
    """A validator for one of the schema's definitions, for errors that name the field."""
    return jsonschema.Draft202012Validator({"$ref": f"#/$defs/{name}", "$defs": schema["$defs"]})


def check_lines(name, events):
    for event in events:
        kind = event.get("event")
        errors = list(validator.iter_errors(event))
        if errors and kind in schema["$defs"]:
            errors = list(definition(kind).iter_errors(event)) or errors
        for error in errors:
            failures.append(f"{name}: {json.dumps(event)}: {'/'.join(map(str, error.path))} {error.message}")


def check_order(name, events):
    kinds = [event["event"] for event in events]
    check(kinds[:1] == ["batchStarted"] and kinds.count("batchStarted") == 1, f"{name}: batchStarted not once, first")
    check(kinds[-1:] == ["batchFinished"] and kinds.count("batchFinished") == 1,
          f"{name}: batchFinished not once, last")
    parallel = events[0].get("parallel", 1)
    first_start = kinds.index("started") if "started" in kinds else len(kinds)
    for item in range(events[0].get("items", 0)):
        mine = [event["event"] for event in events if event.get("item") == item]
        outcomes = [kind for kind in mine if kind in OUTCOMES]
        check(len(outcomes) == 1, f"{name}: item {item} has the outcomes {outcomes}")
        if "skipped" in mine:
            check(events.index(next(e for e in events if e.get("item") == item)) < first_start,
                  f"{name}: item {item} skipped after an item started")
        if "started" not in mine:
            continue
        check(mine.count("outputResolved") == 1, f"{name}: item {item}: {mine.count('outputResolved')} outputResolved")
        # One after another, the item names its outputs as it starts; several at once, the batch names them all
        # before it starts any.
        resolved, started = mine.index("outputResolved"), mine.index("started")
        wanted = started + 1 if parallel == 1 else started - 1
        check(resolved == wanted, f"{name}: item {item} (parallel {parallel}) comes as {mine}")
        if parallel > 1:
            check(kinds.index("outputResolved") < first_start and max(
                i for i, kind in enumerate(kinds) if kind == "outputResolved") < first_start,
                  f"{name}: outputResolved after the first started: {kinds}")
        last = max(i for i, kind in enumerate(mine) if kind in OUTCOMES)
        check(all(started < i < last for i, kind in enumerate(mine) if kind == "progress"),
              f"{name}: item {item} has progress outside its run: {mine}")


def documented_fields():
    """Field names per event from the tables under "## JSON events" in docs/cli.md."""
    text = open(doc_path, encoding="utf-8").read()
    section = text[text.index("## JSON events"):]
    section = section[:section.index("\n## ", 1)]
    fields, current, common, item_common = {}, None, set(), set()
    for line in section.splitlines():
        heading = re.match(r"^`([A-Za-z -]+)`", line)
        if "Every event has" in line:
            current = common
        elif "Events about one item" in line:
            current = item_common
        elif heading:
            current = fields.setdefault("sceneList" if heading.group(1).startswith("--list-scenes")
                                        else heading.group(1), set())
        row = re.match(r"^\| `([A-Za-z]+)` \|", line)
        if row and current is not None:
            current.add(row.group(1))
    for event, names in fields.items():
        if event != "sceneList":
            names |= common | (item_common if event in ITEM_EVENTS else set())
    return fields


def check_documentation():
    documented = documented_fields()
    events = schema["properties"]["event"]["enum"]
    for event in events + ["sceneList"]:
        definition = schema["$defs"][event]
        properties = definition.get("properties") or definition["items"]["properties"]
        check(set(properties) == documented.get(event, set()),
              f"docs/cli.md and the schema differ on {event}: {sorted(documented.get(event, set()))} against "
              f"{sorted(properties)}")
    check(set(documented) == set(events) | {"sceneList"},
          f"docs/cli.md tells the events {sorted(documented)}, the schema {sorted(events)}")


def clip(folder, name, seconds):
    subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", f"testsrc2=size=160x120:rate=25:duration={seconds}",
                    "-f", "lavfi", "-i", f"sine=sample_rate=48000:duration={seconds}", "-c:v", "libx264", "-preset",
                    "ultrafast", "-c:a", "pcm_s16le", os.path.join(folder, name)], check=True)


def main():
    with tempfile.TemporaryDirectory() as folder:
        clip(folder, "a.mkv", 1)
        for name in ("b.mkv", "c.mkv"):
            subprocess.run(["cp", os.path.join(folder, "a.mkv"), os.path.join(folder, name)], check=True)
        clip(folder, "long.mkv", 20)
        open(os.path.join(folder, "broken.mkv"), "w").write("no media here\n")
        scene = ["--scene", "H.264 master + proxy", "--output-dir", "out"]
        runs = [
            ("one after another, one failing", scene + ["--parallel", "1", "a.mkv", "broken.mkv"], None, 1),
            ("several at once, one skipped", scene + ["--parallel", "2", "--skip-existing", "a.mkv", "b.mkv", "c.mkv"],
             None, 0),
            ("stopped by SIGTERM", scene + ["--parallel", "1", "long.mkv", "b.mkv"], "progress", 143),
            ("isolated, several at once",
             ["--scene", "H.264 MP4 (AAC)", "--output-dir", "isolated", "--isolate", "--parallel", "2", "a.mkv",
              "b.mkv"], None, 0),
        ]
        seen = set()
        for name, arguments, stop_at, exit_code in runs:
            events, code = run(folder, arguments, stop_at)
            check(code == exit_code, f"{name}: exit code {code}, wants {exit_code}")
            kinds = {event["event"] for event in events}
            print(f"{name}: {len(events)} events: {sorted(kinds)}")
            check_lines(name, events)
            check_order(name, events)
            seen |= kinds
        check(seen == set(schema["properties"]["event"]["enum"]), f"the runs never showed {set(schema['properties']['event']['enum']) - seen}")
        listing = subprocess.run([cli, "--scenes", presets, "--list-scenes", "--json"], capture_output=True,
                                 text=True, env=environment(folder), check=True)
        for error in definition("sceneList").iter_errors(json.loads(listing.stdout)):
            failures.append(f"--list-scenes --json: {error.message}")
    check_documentation()
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
