#pragma once

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

namespace LumTest {

/// Takes the addresses the program asks the desktop to open, for the given
/// schemes, while it lives; nothing reaches a browser meanwhile.
class OpenedUrls : public QObject
{
    Q_OBJECT
public:
    explicit OpenedUrls(const QStringList& schemes);
    ~OpenedUrls() override;

    QList<QUrl> urls;

public slots:
    void open(const QUrl& url);

private:
    const QStringList m_schemes;
};

} // namespace LumTest
