"""What the tests read from the sources: the controls of the form description
and the texts that the uninstall flow sets at run time."""

import re
from pathlib import Path

SOURCE = Path(__file__).resolve().parents[2]
FORM = SOURCE / "resources" / "TSUninstaller.form"
RUNTIME_TEXTS = SOURCE / "src" / "uninstall" / "Texts.h"
FONT = SOURCE / "resources" / "e-Ukraine-Regular.ttf"
FACE = "e-Ukraine"


def _value(text):
    """A property's value: 'quoted' pieces and #code characters joined, a
    number, or an identifier as it stands."""
    text = text.strip()
    if text[:1] in ("'", "#"):
        out, i = [], 0
        while i < len(text):
            if text[i] == "'":
                j = i + 1
                while True:
                    j = text.index("'", j)
                    if text[j + 1:j + 2] == "'":
                        j += 2
                        continue
                    break
                out.append(text[i + 1:j].replace("''", "'"))
                i = j + 1
            elif text[i] == "#":
                m = re.match(r"#(\d+)", text[i:])
                out.append(chr(int(m.group(1))))
                i += len(m.group(0))
            else:
                i += 1  # blanks and '+' between pieces
        return "".join(out)
    if re.fullmatch(r"-?\d+", text):
        return int(text)
    return text


def controls(path=FORM):
    """The form's objects below the form itself, in order: (name, class, properties)."""
    found, stack = [], []
    for line in Path(path).read_text(encoding="utf-8").splitlines():
        stripped = line.strip()
        header = re.fullmatch(r"object (\w+): (\w+)", stripped)
        if header:
            entry = (header.group(1), header.group(2), {})
            if stack:
                found.append(entry)
            stack.append(entry)
        elif stripped == "end":
            stack.pop()
        elif stack:
            prop = re.fullmatch(r"([\w.]+) = (.*)", stripped)
            if prop:
                stack[-1][2][prop.group(1)] = _value(prop.group(2))
    return found


def face_controls(path=FORM):
    """The controls whose texts are drawn in the embedded face."""
    return [c for c in controls(path) if c[2].get("Font.Name") == FACE]


def bounds(properties):
    """A control's rectangle in the window's client area: left, top, right, bottom."""
    left, top = properties["Left"], properties["Top"]
    return (left, top, left + properties["Width"], top + properties["Height"])


def runtime_texts(path=RUNTIME_TEXTS):
    """Every text of the uninstall flow's table (C++ u"..." literals)."""
    source = Path(path).read_text(encoding="utf-8")
    escapes = {"n": "\n", "t": "\t", '"': '"', "\\": "\\", "'": "'"}
    pieces = re.findall(r'u"((?:[^"\\]|\\.)*)"', source)
    return [re.sub(r"\\(.)", lambda m: escapes[m.group(1)], piece) for piece in pieces]


def shown_in_face():
    """Every text that the window may show in the embedded face."""
    return [c[2]["Caption"] for c in face_controls() if "Caption" in c[2]] + runtime_texts()
