"""The texts the program sets at run time, read from their one list
(src/uninstall/Texts.inc), which the C++ code expands: the scripts and tests
keep no copy of them."""

import re
from pathlib import Path

TEXTS = Path(__file__).resolve().parents[2] / "src" / "uninstall" / "Texts.inc"

_LITERAL = r'u"(?:[^"\\\n]|\\.)*"'
_ENTRY = re.compile(r"TSU_TEXT\(\s*(\w+)\s*,((?:\s*" + _LITERAL + r")+)\s*\)")
_ESCAPES = {"n": "\n", "t": "\t", '"': '"', "'": "'", "\\": "\\"}


def _unescape(literal: str, path) -> str:
    def escape(match):
        code = match.group(1)
        if code in _ESCAPES:
            return _ESCAPES[code]
        if code.startswith("u"):
            return chr(int(code[1:], 16))
        raise ValueError(f"{path}: escape \\{code} in {literal!r} is not read here")
    return re.sub(r"\\(u[0-9A-Fa-f]{4}|.)", escape, literal)


def read(path=TEXTS) -> dict:
    """{name: text} in the list's order. Anything in the file but comments and
    entries raises ValueError, so that no text is passed over unseen."""
    lines = Path(path).read_text(encoding="utf-8").splitlines()
    source = "\n".join(line for line in lines if not line.lstrip().startswith("//"))
    rest = _ENTRY.sub("", source).strip()
    if rest:
        raise ValueError(f"{path}: not an entry: {rest.splitlines()[0]!r}")
    texts = {}
    for name, literals in _ENTRY.findall(source):
        if name in texts:
            raise ValueError(f"{path}: {name} twice")
        texts[name] = "".join(_unescape(piece[2:-1], path)
                              for piece in re.findall(_LITERAL, literals))
    return texts
