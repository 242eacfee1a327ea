#!/usr/bin/python3
"""What a screen reader learns of the program over the accessibility bus (AT-SPI).

    accessible_names.py APP_NAME [--text TEXT] [--timeout SECONDS]

Started before the program, so that the program learns of the listener when it connects: waits for
an application called APP_NAME on the bus, prints "tree" and then one line per object of its window,
"role<TAB>name<TAB>description", and "end of tree". With --text it then waits for the program to
insert text holding TEXT into one of its objects (what a screen reader is told when the output panel
shows a report) and prints "inserted<TAB>role<TAB>name<TAB>text". Exits 0 when all it waited for
came, 1 when the time ran out first, 2 when pyatspi is missing.
"""
import argparse
import sys

try:
    import pyatspi
    from gi.repository import GLib
except ImportError as missing:
    print("pyatspi is missing: %s" % missing, flush=True)
    sys.exit(2)


def one_line(text):
    return " ".join((text or "").split())


def walk(accessible, depth=0):
    # A window's tree is small; the bound only keeps a broken tree from looping.
    if accessible is None or depth > 30:
        return
    print("%s\t%s\t%s" % (accessible.getRoleName(), one_line(accessible.name),
                          one_line(accessible.description)), flush=True)
    for child in accessible:
        walk(child, depth + 1)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("app")
    parser.add_argument("--text")
    parser.add_argument("--timeout", type=float, default=20)
    options = parser.parse_args()

    state = {"app": None, "inserted": None}
    loop = GLib.MainLoop()

    def find_app():
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            # The program shows its window when its tree has one.
            if app is not None and app.name == options.app and app.childCount > 0:
                return app
        return None

    def poll():
        if state["app"] is None:
            state["app"] = find_app()
            if state["app"] is None:
                return True
            print("tree", flush=True)
            for window in state["app"]:
                walk(window)
            print("end of tree", flush=True)
            if not options.text or state["inserted"] is not None:
                loop.quit()
                return False
        return True

    def on_insert(event):
        try:
            if event.host_application is None or event.host_application.name != options.app:
                return
            text = event.any_data if isinstance(event.any_data, str) else ""
            # Qt gives line breaks as paragraph separators.
            text = text.replace("\u2029", "\n")
            if options.text in text:
                state["inserted"] = "inserted\t%s\t%s\t%s" % (
                    event.source.getRoleName(), one_line(event.source.name), one_line(text))
                if state["app"] is not None:
                    loop.quit()
        except Exception as error:  # an object that went away meanwhile
            print("event not readable: %s" % error, file=sys.stderr, flush=True)

    def give_up():
        loop.quit()
        return False

    if options.text:
        pyatspi.Registry.registerEventListener(on_insert, "object:text-changed:insert")
    print("listening", flush=True)
    GLib.timeout_add(100, poll)
    GLib.timeout_add(int(options.timeout * 1000), give_up)
    if poll():
        loop.run()

    if state["app"] is None:
        print("no application called %s appeared on the bus" % options.app, flush=True)
        return 1
    if options.text:
        if state["inserted"] is None:
            print("no text holding \"%s\" was inserted" % options.text, flush=True)
            return 1
        print(state["inserted"], flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
