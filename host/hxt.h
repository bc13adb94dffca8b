// The three functions a command plug-in exports, as the host finds them by
// name and calls them.
#pragma once

class HAnimObject;
class HModelCache;
class String;

// Command entry `entry`: writes 1 to *value and returns 1 when it exists.
using HxtLoadCommandEntryFunction = int (*)(int entry, int* value);
// The menu text for `entry` into *menuText, two host values, and whether the
// command applies to `object`.
using HxtOnAddCommandMenuFunction = int (*)(HAnimObject* object, int entry, String* menuText,
                                            int* first, int* second);
// Runs command `entry` on the model; 1 when it changed the model.
using HxtOnCommandFunction = int (*)(HModelCache* model, int entry);

inline constexpr const char* kHxtLoadCommandEntry = "HxtLoadCommandEntry";
inline constexpr const char* kHxtOnAddCommandMenu = "HxtOnAddCommandMenu";
inline constexpr const char* kHxtOnCommand = "HxtOnCommand";

// The one command a plug-in of one command offers, by its entry number.
inline constexpr int kHxtCommandEntry = 0;
