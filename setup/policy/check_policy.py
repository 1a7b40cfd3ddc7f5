#!/usr/bin/env python3
"""Holds the Group Policy templates, the table of the program's machine values and the code together.

  1. Perimo.admx, en-US/Perimo.adml and de-DE/Perimo.adml are well-formed; every string, presentation,
     category and support definition the ADMX refers to exists, in both languages, and both languages
     define the same strings and presentations; every presentation names its policy's own elements.
  2. Every policy writes under the key, with the value name and of the kind the table
     settings/administrator_values.txt gives, and every row of the table that has a policy has exactly
     one; no policy names a value that the table does not list.
  3. The file a row names as reading the value names it; every value the code reads from
     HKEY_LOCAL_MACHINE has a row.

The code is read as text. A read counts as a machine read when its statement names the machine root
(HKEY_LOCAL_MACHINE, kMachine, kLocalMachine, a helper with "Machine" in its name, or a registry
helper called with true for the machine), or, in a file that opens keys of HKEY_LOCAL_MACHINE itself,
when it reads through a k...Value constant or hands a name straight to RegQueryValueExW or
RegGetValueW. Value names are the plain wide literals and k...Value constants of such statements.
"""

import argparse
import re
import sys
import xml.etree.ElementTree as ElementTree
from pathlib import Path

NS = {"p": "http://schemas.microsoft.com/GroupPolicy/2006/07/PolicyDefinitions"}
PRODUCT_KEY = r"Software\Tavrin Security\Perimo"
LANGUAGES = ["en-US", "de-DE"]
TABLE = "settings/administrator_values.txt"
# Not scanned: the tests, the test helpers, the demo and its simulated machine, benchmarks, the
# installers, and the report component, a product of its own whose settings its own dialog writes
# under its own key.
SKIPPED_FOLDERS = {"tests", "testing", "demo", "bench", "setup", "build", ".git"}
SKIPPED_PATHS = ["components/report"]

MACHINE_MARKER = re.compile(r"HKEY_LOCAL_MACHINE|\bk(?:Local)?Machine\b|Machine\w*\s*\(|"
                            r"\bReadRegistry\w*\s*\([^;]*,\s*true\s*[,)]")
VALUE_LITERAL = re.compile(r'\bL"([A-Za-z][A-Za-z0-9_.]*)"')
VALUE_CONSTANT = re.compile(r"\b(k[A-Z]\w*Value)\b")
CONSTANT_DEFINITION = re.compile(r'\b(k[A-Z]\w*Value)\s*(?:\[\s*\])?\s*=\s*L"([^"\\]+)"')
DIRECT_READ = re.compile(r"\b(?:RegQueryValueExW|RegGetValueW)\s*\(")

failures = []


def fail(message):
    failures.append(message)
    print("FAIL  " + message)


# --- The table -----------------------------------------------------------------------------------

class Row:
    def __init__(self, number, value, key, kind, read, why):
        self.number, self.value, self.key, self.kind, self.read, self.why = number, value, key, kind, read, why

    @property
    def has_policy(self):
        return self.kind != "-"

    @property
    def registry_key(self):
        return PRODUCT_KEY if self.key == "." else PRODUCT_KEY + "\\" + self.key


def read_table(path):
    rows = []
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        parts = line.split(None, 4)
        if len(parts) < 4:
            fail(f"{TABLE}:{number}: a row needs value, key, kind and the file that reads it: {line!r}")
            continue
        value, key, kind, read = parts[:4]
        why = parts[4] if len(parts) > 4 else ""
        if kind == "-" and not why:
            fail(f"{TABLE}:{number}: {value} has no policy and does not say why")
        if kind != "-" and not re.fullmatch(r"switch|number:\d+-\d+|text:\d+", kind):
            fail(f"{TABLE}:{number}: unknown kind {kind!r}")
        rows.append(Row(number, value, key, kind, read, why))
    return rows


# --- The code ------------------------------------------------------------------------------------

def code_of(text):
    """The text without its comments (string literals kept, so that "//" in one stays)."""
    pattern = re.compile(r'//[^\n]*|/\*.*?\*/|L?"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)
    return pattern.sub(lambda m: " " if m.group(0).startswith("/") else m.group(0), text)


def sources(root):
    for path in sorted(root.rglob("*")):
        relative = path.relative_to(root).as_posix()
        if path.suffix not in (".cpp", ".h") or not path.is_file():
            continue
        if SKIPPED_FOLDERS & set(relative.split("/")[:-1]) or any(relative.startswith(p + "/") for p in SKIPPED_PATHS):
            continue
        yield relative, code_of(path.read_text(encoding="utf-8", errors="replace"))


def machine_reads(root):
    """{value name: set of files} of every value the code reads from HKEY_LOCAL_MACHINE."""
    files = dict(sources(root))
    constants = {}
    for code in files.values():
        constants.update(dict(CONSTANT_DEFINITION.findall(code)))
    reads = {}
    for relative, code in files.items():
        opens_machine_keys = "HKEY_LOCAL_MACHINE" in code
        for statement in re.split(r"[;{}]", code):
            if CONSTANT_DEFINITION.search(statement):
                continue
            names = []
            if MACHINE_MARKER.search(statement):
                names += VALUE_LITERAL.findall(statement)
                names += [constants[c] for c in VALUE_CONSTANT.findall(statement) if c in constants]
            elif opens_machine_keys:
                names += [constants[c] for c in VALUE_CONSTANT.findall(statement) if c in constants]
                if DIRECT_READ.search(statement):
                    names += VALUE_LITERAL.findall(statement)
            for name in names:
                reads.setdefault(name, set()).add(relative)
    return reads


def check_code(rows, root):
    reads = machine_reads(root)
    listed = {row.value for row in rows}
    for name, where in sorted(reads.items()):
        if name not in listed:
            fail(f"{name} is read from HKEY_LOCAL_MACHINE in {', '.join(sorted(where))} but has no row in {TABLE}: "
                 "add its policy to setup/policy (or say there why it has none)")
    for row in rows:
        if row.read == "pending":
            where = reads.get(row.value)
            print(f"note  {row.value}: " + (f"now read in {', '.join(sorted(where))}; name that file instead of "
                                            "'pending'" if where else "its code has not landed yet (pending)"))
            continue
        file = root / row.read
        if not file.is_file():
            fail(f"{TABLE}:{row.number}: {row.read} does not exist")
        elif f'L"{row.value}"' not in code_of(file.read_text(encoding="utf-8", errors="replace")):
            fail(f"{TABLE}:{row.number}: {row.read} does not name {row.value}: no policy for a value the program "
                 "does not read")
    return reads


# --- The templates -------------------------------------------------------------------------------

def parse(path):
    try:
        return ElementTree.parse(path).getroot()
    except (ElementTree.ParseError, OSError) as error:
        fail(f"{path.name}: not well-formed: {error}")
        return None


def references(root, kind):
    found = set()
    for element in root.iter():
        for value in element.attrib.values():
            found.update(re.findall(r"\$\(" + kind + r"\.([^)]+)\)", value))
    return found


def check_resources(admx, admls):
    strings_used = references(admx, "string")
    presentations_used = references(admx, "presentation")
    tables = {}
    for language, adml in admls.items():
        strings = [s.get("id") for s in adml.findall("p:resources/p:stringTable/p:string", NS)]
        presentations = {p.get("id"): p for p in adml.findall("p:resources/p:presentationTable/p:presentation", NS)}
        for duplicate in sorted({s for s in strings if strings.count(s) > 1}):
            fail(f"{language}: string {duplicate} is defined twice")
        for missing in sorted(strings_used - set(strings)):
            fail(f"{language}: the ADMX refers to string {missing}, which is missing")
        for missing in sorted(presentations_used - set(presentations)):
            fail(f"{language}: the ADMX refers to presentation {missing}, which is missing")
        for unused in sorted(set(strings) - strings_used):
            fail(f"{language}: string {unused} is not used by the ADMX")
        for unused in sorted(set(presentations) - presentations_used):
            fail(f"{language}: presentation {unused} is not used by the ADMX")
        tables[language] = (set(strings), presentations)
    first, *others = LANGUAGES
    for other in others:
        if tables[first][0] != tables[other][0] or set(tables[first][1]) != set(tables[other][1]):
            fail(f"{first} and {other} do not define the same strings and presentations")

    categories = {c.get("name") for c in admx.findall("p:categories/p:category", NS)}
    supported = {d.get("name") for d in admx.findall("p:supportedOn/p:definitions/p:definition", NS)}
    for element in admx.iter():
        if element.tag.endswith("parentCategory") and element.get("ref") not in categories:
            fail(f"category {element.get('ref')} is referred to but not defined")
        if element.tag.endswith("supportedOn") and element.get("ref") and element.get("ref") not in supported:
            fail(f"support definition {element.get('ref')} is referred to but not defined")
    if admx.find("p:categories/p:category[@name='Perimo']/p:parentCategory", NS) is None:
        fail('the category "Perimo" lies under no company category')

    for policy in admx.findall("p:policies/p:policy", NS):
        ids = {e.get("id") for e in policy.findall("p:elements/*", NS)}
        reference = re.fullmatch(r"\$\(presentation\.([^)]+)\)", policy.get("presentation") or "")
        if ids and not reference:
            fail(f"policy {policy.get('name')} has elements but no presentation")
        if not reference:
            continue
        for language, (_, presentations) in tables.items():
            shown = presentations.get(reference.group(1))
            refs = {e.get("refId") for e in shown.iter() if e.get("refId")} if shown is not None else set()
            if shown is not None and refs != ids:
                fail(f"{language}: presentation {reference.group(1)} shows {sorted(refs)}, "
                     f"policy {policy.get('name')} has {sorted(ids)}")


def written_values(policy):
    """(key, value name, kind) of everything the policy writes."""
    key = policy.get("key")
    values = []
    if policy.get("valueName"):
        enabled = policy.find("p:enabledValue/p:decimal", NS)
        disabled = policy.find("p:disabledValue/p:decimal", NS)
        is_switch = enabled is not None and enabled.get("value") == "1" and disabled is not None and \
            disabled.get("value") == "0"
        values.append((key, policy.get("valueName"), "switch" if is_switch else "switch written otherwise"))
    for element in policy.findall("p:elements/*", NS):
        kind = element.tag.split("}")[1]
        if kind == "text" and element.get("expandable") != "true":
            description = f"text:{element.get('maxLength', '1023')}"
        elif kind == "decimal" and element.get("storeAsText") != "true":
            description = f"number:{element.get('minValue', '0')}-{element.get('maxValue', '9999')}"
        else:
            description = f"{kind} element"
        values.append((element.get("key", key), element.get("valueName"), description))
    return values


def check_policies(admx, rows):
    expected = {(row.registry_key.lower(), row.value): row for row in rows if row.has_policy}
    seen = {}
    for policy in admx.findall("p:policies/p:policy", NS):
        if policy.get("class") != "Machine":
            fail(f"policy {policy.get('name')} is not a machine policy: the program reads HKEY_LOCAL_MACHINE")
        for key, value, kind in written_values(policy):
            row = expected.get((key.lower(), value))
            if row is None:
                fail(f"policy {policy.get('name')} writes {key}\\{value}, which the program does not read "
                     f"(no such row in {TABLE})")
                continue
            if kind != row.kind:
                fail(f"policy {policy.get('name')} writes {value} as {kind}; {TABLE}:{row.number} says {row.kind}")
            if (key.lower(), value) in seen:
                fail(f"{value} is written by policies {seen[(key.lower(), value)]} and {policy.get('name')}")
            seen[(key.lower(), value)] = policy.get("name")
    for (key, value), row in sorted(expected.items()):
        if (key, value) not in seen:
            fail(f"{value} ({TABLE}:{row.number}) has no policy in Perimo.admx")
    return len(seen)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--source", required=True, help="the project's source folder")
    args = parser.parse_args()
    root = Path(args.source).resolve()
    templates = root / "setup" / "policy"

    rows = read_table(root / TABLE)
    admx = parse(templates / "Perimo.admx")
    admls = {language: parse(templates / language / "Perimo.adml") for language in LANGUAGES}
    if admx is not None and all(adml is not None for adml in admls.values()):
        check_resources(admx, admls)
        policies = check_policies(admx, rows)
        print(f"{policies} values set by policy, {len(rows)} rows in {TABLE}")
    reads = check_code(rows, root)
    print(f"{len(reads)} values read from HKEY_LOCAL_MACHINE by the code")
    print(f"{len(failures)} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
