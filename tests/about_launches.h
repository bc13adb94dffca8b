// What the About box's two buttons must have asked the host's launchers:
// a new e-mail to the support address, then the maker's plug-in page, both
// owned by the host's main window rather than by the About box.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simhost/fileio/fileio.h"

namespace fixture {

inline void ExpectAboutBoxLaunches(const std::vector<simhost::LaunchRequest>& launches,
                                   HWND mainWindow, HWND aboutBox) {
    ASSERT_EQ(launches.size(), 2u);
    EXPECT_EQ(launches[0].kind, simhost::LaunchRequest::Kind::EMail);
    EXPECT_NE(launches[0].address.find('@'), std::string::npos);
    EXPECT_EQ(launches[1].kind, simhost::LaunchRequest::Kind::Url);
    EXPECT_EQ(launches[1].address.rfind("https://", 0), 0u);
    EXPECT_NE(launches[1].address.find("/plugins/"), std::string::npos);
    for (const simhost::LaunchRequest& launch : launches) {
        EXPECT_EQ(launch.owner, mainWindow);
        EXPECT_NE(launch.owner, aboutBox);
    }
}

}  // namespace fixture
