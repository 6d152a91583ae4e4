// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <vector>

#include "platform/Shell.h"

namespace tallowin::platform {
namespace {

using common::Text;

// Addresses come from result pages: only the web may be opened from them.
TEST(OpenInBrowser, HandsOnlyWebAddressesToTheShell) {
    std::vector<Text> opened;
    // The handler records each address it is given instead of launching anything, and reports
    // success.
    SetOpenInBrowserHandlerForTests([&](const Text& address) {
        opened.push_back(address);
        return true;
    });
    // These are rejected: non-web schemes (also in upper case), bare paths, an address with no
    // scheme, an empty string, web schemes without a host, and a leading space.
    const char* const refused[] = {"file:///etc/passwd",
                                   "FILE:///etc/passwd",
                                   "smb://host/share/x.exe",
                                   "javascript:alert(1)",
                                   "data:text/html,x",
                                   "mailto:a@b.c",
                                   "/etc/passwd",
                                   "www.example.com",
                                   "",
                                   "http://",
                                   "https:///nohost",
                                   " file:///etc/passwd"};
    for (const char* address : refused) EXPECT_FALSE(OpenInBrowser(address)) << address;
    EXPECT_TRUE(OpenInBrowser("http://www.example.com/a?b=1"));
    EXPECT_TRUE(OpenInBrowser("HTTPS://www.example.com/"));
    // An empty handler removes the recorder so that later tests are not affected.
    SetOpenInBrowserHandlerForTests({});
    const std::vector<Text> expected = {"http://www.example.com/a?b=1", "HTTPS://www.example.com/"};
    // Only the two web addresses arrive, in order and unchanged, including the upper-case scheme.
    EXPECT_EQ(opened, expected);
}

}  // namespace
}  // namespace tallowin::platform
