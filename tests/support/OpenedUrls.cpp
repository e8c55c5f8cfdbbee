/*
 * Registers itself with QDesktopServices for each scheme, collects the URLs handed to it in order
 * of arrival, and unregisters when destroyed.
 */
#include "support/OpenedUrls.h"

#include <QDesktopServices>

namespace LumTest {

OpenedUrls::OpenedUrls(const QStringList& schemes) : m_schemes(schemes)
{
    // Qt finds the method by this text, so it must match the slot's name.
    for (const QString& scheme : m_schemes)
        QDesktopServices::setUrlHandler(scheme, this, "open");
}

OpenedUrls::~OpenedUrls()
{
    for (const QString& scheme : m_schemes)
        QDesktopServices::unsetUrlHandler(scheme);
}

void OpenedUrls::open(const QUrl& url)
{
    urls.append(url);
}

} // namespace LumTest
