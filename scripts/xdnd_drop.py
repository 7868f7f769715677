#!/usr/bin/python3
# Drops files on an X window the way a file manager does (XDND version 5), for trying the program's drop
# handling under Wine without a desktop. Needs python3-xlib; run it with the system python.
#   DISPLAY=:N /usr/bin/python3 scripts/xdnd_drop.py WINDOW_ID FILE...
# Prints what the target answered; exit code 0 when it accepted the drop and said it had finished.
import os
import sys
import time
import urllib.parse

from Xlib import X, Xatom, display
from Xlib.protocol import event


def main():
    if len(sys.argv) < 3:
        print("usage: xdnd_drop.py WINDOW_ID FILE...", file=sys.stderr)
        return 2
    target_id = int(sys.argv[1], 0)
    uris = "".join("file://" + urllib.parse.quote(os.path.abspath(p)) + "\r\n" for p in sys.argv[2:])

    d = display.Display()
    root = d.screen().root
    atom = lambda name: d.intern_atom(name)
    xdnd_aware, selection = atom("XdndAware"), atom("XdndSelection")
    enter, position, status, drop, finished = (atom("Xdnd" + n) for n in
                                               ("Enter", "Position", "Status", "Drop", "Finished"))
    action_copy, uri_list = atom("XdndActionCopy"), atom("text/uri-list")

    target = d.create_resource_object("window", target_id)
    aware = target.get_full_property(xdnd_aware, X.AnyPropertyType)
    if not aware:
        print("xdnd: window %#x is not XdndAware" % target_id, file=sys.stderr)
        return 1
    version = min(5, aware.value[0])
    print("xdnd: target %#x speaks XDND version %d" % (target_id, aware.value[0]))

    source = root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
    source.set_selection_owner(selection, X.CurrentTime)
    geometry = target.get_geometry()
    origin = target.translate_coords(root, 0, 0)
    x, y = -origin.x + geometry.width // 2, -origin.y + geometry.height // 2

    def send(kind, data):
        msg = event.ClientMessage(window=target, client_type=kind, data=(32, data))
        target.send_event(msg)
        d.flush()

    def answer_selection(ev):
        # The target asks for the data under the selection: the file list as URIs.
        if ev.target == uri_list:
            ev.requestor.change_property(ev.property, uri_list, 8, uris.encode())
            prop = ev.property
        else:
            prop = X.NONE
        reply = event.SelectionNotify(time=ev.time, requestor=ev.requestor, selection=ev.selection,
                                      target=ev.target, property=prop)
        ev.requestor.send_event(reply)
        d.flush()

    def wait_for(kind, seconds):
        end = time.time() + seconds
        while time.time() < end:
            while d.pending_events():
                ev = d.next_event()
                if ev.type == X.SelectionRequest:
                    answer_selection(ev)
                elif ev.type == X.ClientMessage and ev.client_type == kind:
                    return ev
            time.sleep(0.01)
        return None

    send(enter, [source.id, version << 24, uri_list, 0, 0])
    send(position, [source.id, 0, (x << 16) | y, X.CurrentTime, action_copy])
    st = wait_for(status, 5)
    if st is None or not st.data[1][1] & 1:
        print("xdnd: the target did not accept the drop (%s)" % ("no answer" if st is None else "refused"))
        return 1
    print("xdnd: XdndStatus accept=1")
    send(drop, [source.id, 0, X.CurrentTime, 0, 0])
    fin = wait_for(finished, 10)
    if fin is None:
        print("xdnd: no XdndFinished")
        return 1
    print("xdnd: XdndFinished")
    return 0


if __name__ == "__main__":
    sys.exit(main())
