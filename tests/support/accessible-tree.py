# The accessible objects of every program on the session's accessibility bus, one
# "role: name" line each, indented two blanks a level, as a screen reader sees them.
import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi


def walk(node, depth, out):
    try:
        out.append("%s%s: %s" % ("  " * depth, node.get_role_name(), node.get_name()))
        for i in range(node.get_child_count()):
            walk(node.get_child_at_index(i), depth + 1, out)
    except gi.repository.GLib.Error:
        pass  # the object went while it was read


lines = []
desktop = Atspi.get_desktop(0)
for i in range(desktop.get_child_count()):
    walk(desktop.get_child_at_index(i), 0, lines)
print("\n".join(lines))
