# Cross-language oracle for the protocol's wire tests, run on Debian's python3-protobuf.
# argv[1]: folder with the protoc-generated *_pb2.py modules. Each stdin line is
# "<full type name> <our bytes as hex> <text format as hex>"; each output line is
# "<our bytes parsed and serialised again> <text format built and serialised> <our bytes as text>", all hex.
import importlib
import pathlib
import sys

sys.path.insert(0, sys.argv[1])
from google.protobuf import symbol_database, text_format  # noqa: E402

for module in pathlib.Path(sys.argv[1]).glob("*_pb2.py"):
    importlib.import_module(module.stem)
database = symbol_database.Default()

for line in sys.stdin:
    name, ours, text = (line.split() + ["", ""])[:3]
    kind = database.GetSymbol(name)
    parsed = kind()
    parsed.ParseFromString(bytes.fromhex(ours))
    built = text_format.Parse(bytes.fromhex(text).decode(), kind()) if text else kind()
    shown = text_format.MessageToString(parsed, print_unknown_fields=True)
    print(parsed.SerializeToString().hex() or "-", built.SerializeToString().hex() or "-", shown.encode().hex() or "-")
