"""The form description (resources/TSUninstaller.form) as the scripts and
tests read it: its objects with their properties, texts decoded. The window's
geometry is read from here and kept nowhere else."""

import re
from pathlib import Path
from typing import NamedTuple

FORM = Path(__file__).resolve().parents[2] / "resources" / "TSUninstaller.form"


class FormObject(NamedTuple):
    name: str
    kind: str          # its class
    properties: dict
    children: list


def _value(text):
    """A property's value: 'quoted' pieces and #code characters joined, a
    number, or an identifier (or a set, [..]) as it stands."""
    text = text.strip()
    if text[:1] in ("'", "#"):
        pieces = re.findall(r"'((?:[^']|'')*)'|#(\d+)", text)
        return "".join(chr(int(code)) if code else quoted.replace("''", "'")
                       for quoted, code in pieces)
    if re.fullmatch(r"-?\d+", text):
        return int(text)
    return text


def read(path=FORM) -> FormObject:
    """The form with its objects below it; a value continued over lines with
    '+' is joined."""
    lines = Path(path).read_text(encoding="utf-8").splitlines()
    stack, form = [], None
    i = 0
    while i < len(lines):
        stripped = lines[i].strip()
        i += 1
        header = re.fullmatch(r"object (\w+): (\w+)", stripped)
        if header:
            entry = FormObject(header.group(1), header.group(2), {}, [])
            if stack:
                stack[-1].children.append(entry)
            else:
                form = entry
            stack.append(entry)
        elif stripped == "end":
            stack.pop()
        elif stack:
            prop = re.fullmatch(r"([\w.]+) = (.*)", stripped)
            if prop:
                value = prop.group(2)
                while value.rstrip().endswith("+") and i < len(lines):
                    value = value.rstrip()[:-1] + lines[i].strip()
                    i += 1
                stack[-1].properties[prop.group(1)] = _value(value)
    if form is None:
        raise ValueError(f"{path}: no object")
    return form


def controls(path=FORM) -> list[tuple]:
    """The objects below the form, in order: (name, class, properties)."""
    found = []

    def walk(parent):
        for child in parent.children:
            found.append((child.name, child.kind, child.properties))
            walk(child)
    walk(read(path))
    return found


def client_size(path=FORM) -> tuple:
    properties = read(path).properties
    return properties["ClientWidth"], properties["ClientHeight"]
