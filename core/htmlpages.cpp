/*
 * Tries a page's relative path under a short list of base folders and returns the first that is an
 * existing file.
 */
#include "htmlpages.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace HtmlPages {

QString locate(const QString& relativePath)
{
    QStringList bases;
    // applicationDirPath() needs an application object, so without one this base is left out.
    if (QCoreApplication::instance())
        bases << QCoreApplication::applicationDirPath();
#ifdef ZS_PAGES_SOURCE_DIR
    bases << QStringLiteral(ZS_PAGES_SOURCE_DIR);
#endif
    for (const QString& base : qAsConst(bases)) {
        const QString path = QDir(base).absoluteFilePath(relativePath);
        if (QFileInfo(path).isFile())
            return QDir::cleanPath(path);
    }
    return QDir::cleanPath(QDir::current().absoluteFilePath(relativePath));
}

} // namespace HtmlPages
