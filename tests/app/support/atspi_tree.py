#!/usr/bin/python3
"""Prints the accessibility tree of one application over AT-SPI, one "role|name" per line,
indented two spaces per level. Usage: atspi_tree.py APPLICATION-NAME"""

import sys

import pyatspi


def walk(node, depth):
    print("  " * depth + node.getRoleName() + "|" + (node.name or ""))
    for index in range(node.childCount):
        child = node.getChildAtIndex(index)
        if child is not None:
            walk(child, depth + 1)


def main():
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        application = desktop.getChildAtIndex(index)
        if application is not None and application.name == sys.argv[1]:
            walk(application, 0)
            return 0
    print("no application named " + sys.argv[1], file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
