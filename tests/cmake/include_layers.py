#!/usr/bin/env python3
"""Checks that every source folder includes only its own layer and the layers below it.

Run: include_layers.py <source root>. Exits 1 and lists each include that points upwards or sideways.
"""
import os
import re
import sys

# Folder -> layer rank; a file may include its own folder and folders of a lower rank. Folders of equal
# rank are siblings and do not include each other.
LAYERS = [
    ("core/files", 0.5), ("core/symmetry", 1), ("core/tables", 2), ("core/model", 3),
    ("fit/datasets", 4), ("fit/parameters", 4),
    ("app/document", 4.5), ("formats", 5), ("widgets", 6), ("view3d", 7), ("app", 8),
    ("app/formfactors", 9), ("tools/irreps", 9), ("tools/powder", 9), ("tools/datared", 9),
    ("tools/view3d_editors", 9), ("tools/detached", 9),
    ("tools/orientation", 9), ("tools/cellfinder", 8.5),  # the cell finder sits below the pattern editor that opens it
    ("tools/crystal", 9), ("tools/sample", 9.5),  # the sample windows open the data reduction's grid dialog
    ("tools/maps", 9),
    ("fit", 10), ("fit/batch", 11), ("app/main_window", 12),
]
# Include roots besides a file's own folder (the CMake include directories).
ROOTS = ["", "core", "fit"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
# The layers up to this rank (the core, the fit's data sets and parameters, the document the windows
# listen to with its edit model, the file formats) use no widget or GUI header.
WIDGET_FREE_RANK = 5
GUI_HEADER = re.compile(r'^\s*#\s*include\s+<((QtWidgets|QtGui|QtOpenGL|QtPrintSupport|QtSvg)[/>]|'
                        r'Q(Widget|MainWindow|Dialog|MessageBox|FileDialog|InputDialog|Application|'
                        r'GuiApplication|Action|Menu|Color|Font|FontMetrics|Pixmap|Image|Icon|Painter|'
                        r'Clipboard|Screen)>)', re.M)
# The launchers, and the main window's sides of the fit family, reach the tool windows only through each
# family's registration header (`*_windows.h`), its host interfaces (`*_host.h`) and widget-free records,
# never through a window's own header; nor do they, or the main window's header, name a window class.
LAUNCHERS = ("app/main_window/mainwindow_launchers.cpp", "app/main_window/mainwindow_fit.cpp",
             "app/main_window/mainwindow_batch.cpp")
NAME_CHECKED = LAUNCHERS + ("app/main_window/mainwindow.h",)
TOOL_FOLDERS = ("tools/", "app/formfactors", "fit")
WINDOW_CLASS = re.compile(r'^class\s+(\w+)\s*(?:final\s*)?:\s*public\s+Q(?:Dialog|Widget|MainWindow)\b', re.M)


def layer_of(rel):
    best = None
    for folder, rank in LAYERS:
        if rel.startswith(folder + "/") and "/" not in rel[len(folder) + 1:]:
            best = (folder, rank)
    return best


def rel_is_program(folder, name):
    # The program's entry sits on top of every layer.
    return folder == "app" and name == "main.cpp"


def launcher_may_include(target, to):
    return target.endswith(("_windows.h", "_host.h")) or to[1] <= WIDGET_FREE_RANK


def window_classes(top):
    """The window classes the tool folders' headers declare."""
    names = set()
    for folder, _ in LAYERS:
        d = os.path.join(top, folder)
        if not folder.startswith(TOOL_FOLDERS) or not os.path.isdir(d):
            continue
        for name in os.listdir(d):
            if name.endswith(".h"):
                with open(os.path.join(d, name), encoding="utf-8") as f:
                    names.update(WINDOW_CLASS.findall(f.read()))
    return names


def named_windows(top):
    classes = window_classes(top)
    bad = []
    for rel in NAME_CHECKED:
        path = os.path.join(top, rel)
        if not os.path.isfile(path):
            continue
        with open(path, encoding="utf-8") as f:
            words = set(re.findall(r"\b\w+\b", f.read()))
        bad += [f"{rel}: names {c} (a tool window's class)" for c in sorted(classes & words)]
    return bad


def main():
    top = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else ".")
    forms = {}
    for folder, _ in LAYERS:
        d = os.path.join(top, folder)
        for name in os.listdir(d) if os.path.isdir(d) else []:
            if name.endswith(".ui"):
                forms["ui_" + name[:-3] + ".h"] = folder + "/" + name
    bad = []
    for folder, rank in LAYERS:
        d = os.path.join(top, folder)
        if not os.path.isdir(d):
            continue
        for name in sorted(os.listdir(d)):
            if not name.endswith((".h", ".cpp")) or rel_is_program(folder, name):
                continue
            rel = folder + "/" + name
            with open(os.path.join(d, name), encoding="utf-8") as f:
                text = f.read()
            if rank <= WIDGET_FREE_RANK:
                for m in GUI_HEADER.finditer(text):
                    bad.append(f"{rel}: {m.group(0).strip()} (a widget-free layer)")
            for inc in INCLUDE.findall(text):
                target = forms.get(inc)
                if target is None:
                    for root in [folder] + ROOTS:
                        cand = os.path.normpath(os.path.join(root, inc))
                        if os.path.isfile(os.path.join(top, cand)):
                            target = cand
                            break
                if target is None and "/" not in inc:
                    # A bare name found through another folder's include directory.
                    hits = [f + "/" + inc for f, _ in LAYERS if os.path.isfile(os.path.join(top, f, inc))]
                    target = hits[0] if len(hits) == 1 else None
                if target is None:
                    continue  # a generated or outside header
                to = layer_of(target)
                if (rel in LAUNCHERS and to is not None and to[0].startswith(TOOL_FOLDERS)
                        and not launcher_may_include(target, to)):
                    bad.append(f"{rel}: #include \"{inc}\" (not a registration or host header)")
                if to is None or to[0] == folder:
                    continue
                if to[1] >= rank:
                    bad.append(f"{rel}: #include \"{inc}\" ({to[0]} is not below {folder})")
    bad += named_windows(top)
    if bad:
        print("Includes that point up or sideways:\n" + "\n".join(bad))
        return 1
    print(f"include layers: {len(LAYERS)} folders checked")
    return 0


if __name__ == "__main__":
    sys.exit(main())
