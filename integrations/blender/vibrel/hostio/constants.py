# The add-on's own facts, which vibrel-host does not share (contract.py
# names those): where the Debian package installs the program, the action a
# bake writes into, and the preference that names another program.

from typing import Final

# Where the Debian package installs vibrel-host.
INSTALLED_PATH: Final = "/usr/bin/vibrel-host"

# The action a bake writes into when the rig has none.
ACTION_NAME: Final = "Vibrel"

# The name of the preference a user fixes when the program is not found.
PREFERENCE_NAME: Final = "vibrel-host program"
