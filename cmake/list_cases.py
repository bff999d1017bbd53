"""Prints the test cases of one unittest class in a script, one a line: the names
of its test_ methods without the prefix, its own and those of the classes of the
same script it derives from, in the order they are written. The script is read,
not imported, so listing it runs none of its code.

    python3 list_cases.py SCRIPT CLASS
"""

import ast
import sys


def cases(tree: ast.Module, name: str, seen: set[str]) -> list[str]:
    classes = {node.name: node for node in tree.body if isinstance(node, ast.ClassDef)}
    if name not in classes or name in seen:
        return []
    seen.add(name)
    found: list[str] = []
    for base in classes[name].bases:
        if isinstance(base, ast.Name):
            found += cases(tree, base.id, seen)
    for node in classes[name].body:
        if isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef)) and node.name.startswith("test_"):
            found.append(node.name[len("test_"):])
    return found


def main() -> int:
    script, name = sys.argv[1], sys.argv[2]
    with open(script, encoding="utf-8") as f:
        tree = ast.parse(f.read(), script)
    if not any(isinstance(node, ast.ClassDef) and node.name == name for node in tree.body):
        print(f"{script}: no class {name}", file=sys.stderr)
        return 1
    found = cases(tree, name, set())
    if not found:
        print(f"{script}: class {name} has no test_ methods", file=sys.stderr)
        return 1
    # A method defined again below replaces the one above, as in Python itself.
    print("\n".join(dict.fromkeys(found)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
