// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The browser profiles of the search browser and the page renderer.

#include <QString>

class QObject;
class QWebEngineProfile;

namespace tallowin::support {

// Off the record when `folder` is empty; else stored in `folder`, under a
// name made of `namePrefix` and the folder, since two live profiles may not
// share one. Downloads are always cancelled: no page saves anything.
QWebEngineProfile* NewProfile(const QString& folder, const QString& namePrefix, QObject* parent);

}  // namespace tallowin::support
