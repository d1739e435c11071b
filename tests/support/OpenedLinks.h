// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Stands in for the desktop that opens links: records each URL handed to it and opens nothing.
// Its opener may outlive it (a window keeps a copy of what it was built with).

#include <QList>
#include <QUrl>

#include <functional>
#include <memory>

class OpenedLinks {
public:
    std::function<bool(const QUrl&)> opener() const {
        return [urls = m_urls](const QUrl& url) {
            urls->append(url);
            return true;
        };
    }
    QList<QUrl> urls() const { return *m_urls; }
    void clear() { m_urls->clear(); }

private:
    std::shared_ptr<QList<QUrl>> m_urls = std::make_shared<QList<QUrl>>();
};
