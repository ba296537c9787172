#include "output/JsonKeyOutput.h"

#include "output/Printable.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace tonehark {

namespace {

double Seconds(std::int64_t samples)
{
    return std::round(static_cast<double>(samples) * 1000.0 / CaptureRate) / 1000.0;
}

QString Text(const std::string& bytes)
{
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

void AddName(QJsonObject& object, const std::string& file)
{
    const QString name = Text(file);
    object[QLatin1String("file")] = name;
    // Stray bytes became U+FFFD on the way; the exact name is kept beside.
    if (name.toUtf8() != QByteArray::fromStdString(file)) {
        object[QLatin1String("file_escaped")] = Text(Printable(file));
    }
}

std::string Line(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString() + '\n';
}

}  // namespace

JsonKeyOutput::JsonKeyOutput(KeyStream& stream)
    : Stream(stream)
{
}

void JsonKeyOutput::begin(const std::string& file)
{
    File = file;
    Named = !file.empty();
    Spans = {};
}

void JsonKeyOutput::keyAppended(char key, std::int64_t at)
{
    Spans.keyAppended(key, at);
}

void JsonKeyOutput::keyReleased(char key, std::int64_t at)
{
    Spans.keyReleased(key, at);
    writeEnded();
}

void JsonKeyOutput::end(std::int64_t samples)
{
    Spans.endAll(samples);
    writeEnded();
}

void JsonKeyOutput::failed(const std::string& file, const std::string& error)
{
    QJsonObject object;
    AddName(object, file);
    object[QLatin1String("error")] = Text(error);
    Stream.write(Line(object));
}

void JsonKeyOutput::writeEnded()
{
    for (const DecodedKey& key : Spans.takeEnded()) {
        QJsonObject object;
        if (Named) {
            AddName(object, File);
        }
        object[QLatin1String("key")] = QString(QLatin1Char(key.key));
        object[QLatin1String("start")] = Seconds(key.start);
        object[QLatin1String("end")] = Seconds(*key.end);
        Stream.write(Line(object));
    }
}

}  // namespace tonehark
