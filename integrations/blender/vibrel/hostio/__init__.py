# What the add-on does without Blender: vibrel-host's command line and its
# runs, the rig file it reads, the key arrays it writes, and the facts the
# two share (contract.py). No module here imports bpy, so that all of it is
# tested by plain Python (tests/pure); the modules beside this package make
# it part of Blender.
