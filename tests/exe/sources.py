"""What the tests read from the sources: the controls of the form description,
the texts that the uninstall flow sets at run time, and the words that only a
screen reader is given."""

import hashlib
import re
import sys
from pathlib import Path

SOURCE = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(SOURCE / "tests"))
from tsudrive import texts  # noqa: E402
from tsudrive.form import FORM, controls  # noqa: E402,F401
ACCESSIBLE = SOURCE / "src" / "vcl" / "Accessible.cpp"
FONT = SOURCE / "resources" / "e-Ukraine-Regular.ttf"
FACE = "e-Ukraine"


def face_controls(path=FORM):
    """The controls whose texts are drawn in the embedded face."""
    return [c for c in controls(path) if c[2].get("Font.Name") == FACE]


def bounds(properties):
    """A control's rectangle in the window's client area: left, top, right, bottom."""
    left, top = properties["Left"], properties["Top"]
    return (left, top, left + properties["Width"], top + properties["Height"])


def runtime_texts(path=texts.TEXTS):
    """Every text that the uninstall flow sets at run time, from its list."""
    return list(texts.read(path).values())


def shown_in_face():
    """Every text that the window may show in the embedded face."""
    return [c[2]["Caption"] for c in face_controls() if "Caption" in c[2]] + runtime_texts()


def spoken_only(path=ACCESSIBLE):
    """The wide texts of the screen reader's object, never drawn: its default
    actions' names."""
    return re.findall(r'L"([^"\\]+)"', path.read_text(encoding="utf-8"))


def sha256(path):
    return hashlib.sha256(Path(path).read_bytes()).hexdigest()
