// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Globals.h"

#include "support/BrowserDocument.h"

namespace tallowin::app {

std::unique_ptr<support::BrowserDocument> SearchDocument;
common::Text CurrentVersion;
common::Text UpdateKey;
common::Text ComparisonAddress;

// Only the document reader is allocated; the texts are set elsewhere.
void CreateGlobals() { SearchDocument = std::make_unique<support::BrowserDocument>(); }

void DestroyGlobals() {
    // reset() on an empty pointer does nothing, so teardown also works before CreateGlobals.
    SearchDocument.reset();
    CurrentVersion = {};
    UpdateKey = {};
    ComparisonAddress = {};
}

}  // namespace tallowin::app
