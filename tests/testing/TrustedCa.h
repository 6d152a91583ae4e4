// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Trusts a throw-away test CA besides the system's for FetchUrl in this process,
// handed over in memory: no bundle file is written anywhere.

#include <curl/curl.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/Internet.h"

namespace tallowin::test_servers {

inline std::string ReadText(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// caFile: a PEM certificate; empty: back to the system store alone.
inline void TrustCaForTests(const std::string& caFile) {
    if (caFile.empty()) {
        platform::SetCertificateAuthoritiesForTests({});
        return;
    }
    // The trusted set replaces the system's, so the system bundle goes in front.
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    std::string pem = info && info->cainfo ? ReadText(info->cainfo) : std::string();
    pem += "\n" + ReadText(caFile.c_str()) + "\n";
    platform::SetCertificateAuthoritiesForTests(std::move(pem));
}

}  // namespace tallowin::test_servers
