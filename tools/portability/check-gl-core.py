#!/usr/bin/env python3
"""Fails unless every GL entry point a shared library calls exists in a core profile.

    check-gl-core.py [--version 4.1] [--registry gl.xml] [--offered-by GL_KHR_debug] LIBRARY
    check-gl-core.py --expect-missing glCreateTextures LIBRARY   (the check's own test)

The list of entry points comes from the Khronos registry (gl.xml): every command the "gl"
features up to the version require, minus those the core profile removes. The library's calls
are its undefined dynamic symbols: GL 1.1 functions it imports by name (glViewport) and the
function pointers GLEW resolves at run time (__glewCreateShader stands for glCreateShader).
The window system's calls (glX..., found through dlsym: egl...) are not GL and not counted.
4.1 is the most a macOS host offers; a call beyond it fails there however well it runs on Mesa.
An extension named by --offered-by adds its commands: the library calls them only where the
context offers that extension (the plugin labels its programs through KHR_debug).
"""
import argparse
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

DEFAULT_REGISTRY = "/usr/share/khronos-api/gl.xml"


def core_commands(registry, version):
    wanted = tuple(int(part) for part in version.split("."))
    features = []
    for feature in ElementTree.parse(registry).getroot().iter("feature"):
        if feature.get("api") != "gl":
            continue
        number = tuple(int(part) for part in feature.get("number").split("."))
        if number <= wanted:
            features.append((number, feature))
    if not features:
        sys.exit(f"check-gl-core: no gl feature up to {version} in {registry}")
    commands = set()
    # In version order: the core profile's removals (3.2) take away what earlier versions added.
    for _, feature in sorted(features, key=lambda item: item[0]):
        for block in feature:
            if block.get("profile") not in (None, "core"):
                continue
            names = {command.get("name") for command in block.iter("command")}
            if block.tag == "require":
                commands |= names
            elif block.tag == "remove":
                commands -= names
    return commands


def extension_commands(registry, names):
    commands = set()
    found = set()
    for extension in ElementTree.parse(registry).getroot().iter("extension"):
        if extension.get("name") not in names:
            continue
        found.add(extension.get("name"))
        for block in extension.iter("require"):
            if (block.get("api") not in (None, "gl") or
                    block.get("profile") not in (None, "core")):
                continue
            commands |= {command.get("name") for command in block.iter("command")}
    if found != set(names):
        sys.exit(f"check-gl-core: no extension {sorted(set(names) - found)} in {registry}")
    return commands


def called_entry_points(library):
    listing = subprocess.run(["nm", "-D", "--undefined-only", library], check=True,
                             capture_output=True, text=True).stdout
    called = set()
    for line in listing.splitlines():
        symbol = line.split()[-1].split("@")[0]
        if symbol.startswith("__glew") and not symbol.startswith("__GLEW"):
            called.add("gl" + symbol[len("__glew"):])
        elif (symbol.startswith("gl") and symbol[2:3].isupper() and
              not symbol.startswith(("glew", "glX"))):
            called.add(symbol)
    return called


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("library")
    parser.add_argument("--version", default="4.1")
    parser.add_argument("--registry", default=DEFAULT_REGISTRY)
    parser.add_argument("--offered-by", action="append", default=[], metavar="EXTENSION",
                        help="also allow the commands of this extension")
    parser.add_argument("--expect-missing", action="append", default=[], metavar="NAME",
                        help="pass only when exactly the entry points so named are reported")
    args = parser.parse_args()

    core = core_commands(args.registry, args.version)
    if args.offered_by:
        core |= extension_commands(args.registry, args.offered_by)
    called = called_entry_points(args.library)
    missing = sorted(called - core)
    for name in missing:
        print(f"check-gl-core: {args.library} calls {name}, which OpenGL {args.version} core "
              "does not have")
    if not missing:
        print(f"check-gl-core: the {len(called)} GL entry points {args.library} calls are all "
              f"in OpenGL {args.version} core ({len(core)} commands)")
    if args.expect_missing:
        return 0 if missing == sorted(args.expect_missing) and called else 1
    return 1 if missing or not called else 0


if __name__ == "__main__":
    sys.exit(main())
