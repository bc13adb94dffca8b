// Loads a plug-in module by path and finds its three entry points by name,
// as the host does.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "host/hxt.h"

namespace fixture {

struct Plugin {
    HxtLoadCommandEntryFunction loadCommandEntry = nullptr;
    HxtOnAddCommandMenuFunction onAddCommandMenu = nullptr;
    HxtOnCommandFunction onCommand = nullptr;

    bool Complete() const { return loadCommandEntry && onAddCommandMenu && onCommand; }

    // The module stays loaded for the rest of the process, as on the host.
    static Plugin Load(const std::string& path) {
        Plugin plugin;
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(handle, nullptr) << dlerror();
        if (handle == nullptr)
            return plugin;
        plugin.loadCommandEntry =
            reinterpret_cast<HxtLoadCommandEntryFunction>(dlsym(handle, kHxtLoadCommandEntry));
        plugin.onAddCommandMenu =
            reinterpret_cast<HxtOnAddCommandMenuFunction>(dlsym(handle, kHxtOnAddCommandMenu));
        plugin.onCommand = reinterpret_cast<HxtOnCommandFunction>(dlsym(handle, kHxtOnCommand));
        return plugin;
    }
};

}  // namespace fixture
