#include "ui/KeyFile.h"

#include <QSaveFile>

namespace tonehark {

std::string WriteFileWhole(const QString& path, const std::string& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString().toStdString();
    const auto size = static_cast<qint64>(bytes.size());
    if (file.write(bytes.data(), size) != size) {
        const QString error = file.errorString();
        file.cancelWriting();
        return error.toStdString();
    }
    if (!file.commit())
        return file.errorString().toStdString();
    return {};
}

}  // namespace tonehark
