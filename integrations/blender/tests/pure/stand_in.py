# Stand-ins for vibrel-host in the add-on's tests: shell scripts that do
# what a test asks of the program (fail, hang, write a given report), for
# the tests in Blender and those outside it alike.

import os


def write_program(folder, name, body):
    """Writes `body` as the executable shell script `name` in `folder`;
    its path."""
    path = os.path.join(folder, name)
    with open(path, "w") as file:
        file.write("#!/bin/sh\n" + body + "\n")
    os.chmod(path, 0o755)
    return path
