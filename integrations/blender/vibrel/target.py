# The object a run in the background is for. A run outlives the call that
# started it: the user may delete or rename the rig, undo, or open another
# file meanwhile. So a run keeps no reference to the object, which could be
# stale, but its name, its address and the file it was started in, and
# finds it again before each use: a result is written only to the very
# object the run was started for, never to another file's object of the
# same name.

from dataclasses import dataclass
from typing import Optional

import bpy

# Counts the files loaded in this session (load_pre): an object of an
# earlier file is never found again, whatever its name and address.
_loads = 0


def file_loading() -> None:
    """Called before a file is loaded."""
    global _loads
    _loads += 1


@dataclass(frozen=True)
class Target:
    name: str
    address: int
    loads: int

    @classmethod
    def of(cls, obj: bpy.types.Object) -> "Target":
        return cls(obj.name, obj.as_pointer(), _loads)

    def find(self) -> Optional[bpy.types.Object]:
        """The object, or None when it is gone, renamed or of another file."""
        if self.loads != _loads:
            return None
        obj = bpy.data.objects.get(self.name)
        return obj if obj is not None and obj.as_pointer() == self.address else None
