// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Every engine of the program over fake engines, for a road or a window:
// Baidu's fake is the caller's, Sogou's and the WeChat search's are here, and
// one step of the wait steps them all.

#include "check/Engine.h"
#include "checkrun/Road.h"
#include "testing/FakeSearchEngine.h"

namespace tallowin::testing {

struct FakeEngineSet {
    // `baidu` (and the person at its verification, if any) must outlive the set.
    explicit FakeEngineSet(FakeEngine& b, check::Verification* person = nullptr) : baidu(b), baiduPerson(person) {
        sogou.serve = weixin.serve = [](const Text&) { return Page(WeixinPage({})); };
    }
    FakeEngineSet(const FakeEngineSet&) = delete;
    FakeEngineSet& operator=(const FakeEngineSet&) = delete;

    checkrun::Engines Engines() {
        return {{{&check::BaiduEngine(), &baidu, &baidu, baiduPerson, kFakeHost, &baiduPacer},
                 {&check::SogouEngine(), &sogou, &sogou, nullptr, kFakeHost, &sogouPacer},
                 {&check::WeixinEngine(), &weixin, &weixin, nullptr, kFakeHost, &weixinPacer}},
                &web,
                &web};
    }

    FakeEngine& baidu;
    check::Verification* baiduPerson;
    FakeEngine sogou, weixin;
    FakeWeb web{{&baidu, &sogou, &weixin}};
    check::QueryPacer baiduPacer, sogouPacer, weixinPacer;
};

}  // namespace tallowin::testing
