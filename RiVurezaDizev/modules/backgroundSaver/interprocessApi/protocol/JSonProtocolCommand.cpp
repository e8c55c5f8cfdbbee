/*
 * Converts a command to and from binary JSON: an array of two objects, a header with id, version
 * and priority, then the body of named values. setValue turns a variant into JSON when it is
 * stored and value turns it back when it is read, so serialize only assembles finished parts.
 * deserialize measures the nesting, lets Qt validate the bytes, then checks shape, keys and
 * version; a null pointer stands for a refusal at any of these steps. Values with no JSON form
 * travel as a type number and a Base64 data stream.
 */
#include "RiVurezaDizev/modules/backgroundSaver/interprocessApi/protocol/JSonProtocolCommand.h"

#include <UtilsDllLumetrav1/Assert.h>
#include <UtilsDllLumetrav1/Log.h>

#include <QDataStream>
#include <QJsonArray>
#include <QJsonDocument>
#include <QVector>
#include <QtEndian>

namespace IPC {
namespace {

const QString kIdKey = QStringLiteral("_JsonCommandId");
const QString kVersionKey = QStringLiteral("_JsonCommandVersion");
const QString kPriorityKey = QStringLiteral("_JsonCommandPriority");
// The stream version the peer expects for type-tagged values.
constexpr int kValueStreamVersion = QDataStream::Qt_5_6;
constexpr int kMaxTaggedValueSize = 64 * 1024;

// The wire keeps the JSON forms that the peer's Qt produced; later Qt
// versions turn a few more types into JSON (URLs, UUIDs, CBOR values), so
// the conversion is spelled out here instead of calling fromVariant.
QJsonValue jsonFormOf(const QVariant& value);

// Calls back into jsonFormOf for each value, so nested maps and lists are converted to their full
// depth. A nested value without a JSON form becomes null here, because the type-tagged fallback
// applies only to the outermost value.
template <typename Container> QJsonObject objectOf(const Container& values)
{
    QJsonObject object;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        object.insert(it.key(), jsonFormOf(it.value()));
    return object;
}

QJsonValue jsonFormOf(const QVariant& value)
{
    switch (value.userType()) {
    case QMetaType::Bool:
        return QJsonValue(value.toBool());
    // Numbers share JSON's double, so whole numbers are all exact only up to 2^53 and the original
    // numeric type is not kept.
    case QMetaType::Int:
    case QMetaType::Float:
    case QMetaType::Double:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::UInt:
        return QJsonValue(value.toDouble());
    case QMetaType::QString:
        return QJsonValue(value.toString());
    case QMetaType::QStringList:
        return QJsonArray::fromStringList(value.toStringList());
    case QMetaType::QVariantList: {
        QJsonArray array;
        for (const QVariant& item : value.toList())
            array.append(jsonFormOf(item));
        return array;
    }
    case QMetaType::QVariantMap:
        return objectOf(value.toMap());
    case QMetaType::QVariantHash:
        return objectOf(value.toHash());
    case QMetaType::QJsonValue:
        return value.toJsonValue();
    case QMetaType::QJsonObject:
        return value.toJsonObject();
    case QMetaType::QJsonArray:
        return value.toJsonArray();
    case QMetaType::QJsonDocument: {
        const QJsonDocument document = value.toJsonDocument();
        return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    }
    default:
        break;
    }
    // Types not listed above travel as their text when they have one; null tells variantToJson to
    // fall back to the data stream.
    const QString text = value.toString();
    return text.isEmpty() ? QJsonValue() : QJsonValue(text);
}

// Qt checks binary JSON recursively and a peer's document could nest deep
// enough to overflow the stack, so its depth is measured first, without
// recursion. Also refuses what is malformed (Qt would refuse it as well).
constexpr int kMaxJsonNesting = 1024;

// Walks the containers with an explicit stack, starting behind the 8-byte header at depth 1; a
// container at depth 1024 passes and one at 1025 is refused.
bool hasBoundedNesting(const QByteArray& data)
{
    constexpr qint64 kHeaderSize = 8;
    constexpr qint64 kBaseSize = 12;
    constexpr quint32 kArrayType = 4;
    constexpr quint32 kObjectType = 5;
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
    const qint64 end = data.size();
    const auto word = [bytes](qint64 offset) { return qFromLittleEndian<quint32>(bytes + offset); };

    struct Container
    {
        qint64 offset;
        int depth;
    };
    QVector<Container> pending{{kHeaderSize, 1}};
    // Each container and each entry of a sound document takes at least 4
    // bytes of its own; entries naming containers already seen (their own,
    // say) would otherwise make the walk grow with the square of the size.
    qint64 budget = end / 4 + 1;
    while (!pending.isEmpty()) {
        const Container container = pending.takeLast();
        if (container.depth > kMaxJsonNesting || --budget < 0)
            return false;
        // Child offsets are pushed unchecked, so each container must prove here, before its words
        // are read, that its 12-byte base lies inside the data.
        const qint64 base = container.offset;
        if (base < kHeaderSize || base + kBaseSize > end)
            return false;
        const qint64 size = word(base);
        // The low bit marks an object and the rest is the entry count: 7 means an object with 3
        // entries.
        const bool isObject = word(base + 4) & 1;
        const qint64 length = word(base + 4) >> 1;
        const qint64 tableOffset = word(base + 8);
        // With size 24 and the table at 12, three 4-byte slots end exactly at 24 and pass; a
        // fourth would need 28. The 64-bit arithmetic keeps these sums from wrapping.
        if (size < kBaseSize || base + size > end || tableOffset + 4 * length > size)
            return false;
        for (qint64 i = 0; i < length; ++i) {
            if (--budget < 0)
                return false;
            qint64 valueOffset = base + tableOffset + 4 * i;
            if (isObject) {
                const qint64 entryOffset = word(valueOffset);
                if (entryOffset + 4 > size)
                    return false;
                valueOffset = base + entryOffset;
            }
            // The low 3 bits give the type and the bits from 5 up the offset from the base: 389 is
            // 12 * 32 + 5, an object 12 bytes in.
            const quint32 value = word(valueOffset);
            const quint32 type = value & 7;
            if (type == kArrayType || type == kObjectType)
                pending.append({base + (value >> 5), container.depth + 1});
        }
    }
    return true;
}

bool isTypeTagged(const QJsonValue& value)
{
    if (!value.isArray())
        return false;
    const QJsonArray array = value.toArray();
    return array.size() == 2 && array.at(0).isDouble() && array.at(1).isString();
}

} // namespace

QJsonValue variantToJson(const QVariant& value)
{
    if (!value.isValid())
        return QJsonValue();
    const QJsonValue json = jsonFormOf(value);
    if (!json.isNull())
        return json;

    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(kValueStreamVersion);
    stream << value;
    // Custom type ids are assigned at run time and can differ between processes, so they are all
    // sent as User; the stream names the real type.
    const int type = qMin(value.userType(), int(QMetaType::User));
    return QJsonArray{type, QString::fromLatin1(bytes.toBase64())};
}

QVariant jsonToVariant(const QJsonValue& value)
{
    if (value.isNull())
        return QVariant();
    if (!isTypeTagged(value))
        return value.toVariant();

    const QJsonArray array = value.toArray();
    const QByteArray bytes = QByteArray::fromBase64(array.at(1).toString().toLatin1());
    // Reading a data stream recurses into nested containers; real values
    // (a map of EXIF values) are a few KiB.
    if (bytes.size() > kMaxTaggedValueSize) {
        // Judged by decoded size: 65536 bytes still pass, 65537 read as an invalid variant.
        ORVO_LOG('E', "Type-tagged value of " << bytes.size() << " bytes ignored");
        return QVariant();
    }
    QDataStream stream(bytes);
    stream.setVersion(kValueStreamVersion);
    // The stream decides the type; the tag only documents it.
    QVariant result;
    stream >> result;
    return result;
}

CJSonProtocolCommand::CJSonProtocolCommand(const QString& name, int priority)
    : CProtocolCommand(name, priority)
{
}

QByteArray CJSonProtocolCommand::serialize() const
{
    QJsonObject header;
    header.insert(kIdKey, m_name);
    header.insert(kVersionKey, m_version);
    header.insert(kPriorityKey, m_priority);
    QJsonArray array;
    // The order is fixed: deserialize takes the header from index 0 and the body from index 1.
    array.append(header);
    array.append(m_body);
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    return QJsonDocument(array).toBinaryData();
    QT_WARNING_POP
}

QSharedPointer<CJSonProtocolCommand> CJSonProtocolCommand::deserialize(const QByteArray& data)
{
    if (data.isEmpty())
        return {};
    // Must come before fromBinaryData, whose validation is the recursion being guarded against.
    if (!hasBoundedNesting(data))
        return {};
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    const QJsonDocument document = QJsonDocument::fromBinaryData(data, QJsonDocument::Validate);
    QT_WARNING_POP
    if (document.isNull() || !document.isArray())
        return {};

    const QJsonArray array = document.array();
    if (array.size() != 2) {
        ORVO_ASSERT(false, "JSonProtocolCommand.cpp", __LINE__, "invalid JSON data size");
        return {};
    }
    // toObject gives an empty object when the element is not one, so a malformed header fails the
    // key check below.
    const QJsonObject header = array.at(0).toObject();
    const QJsonValue id = header.value(kIdKey);
    const QJsonValue version = header.value(kVersionKey);
    const QJsonValue priority = header.value(kPriorityKey);
    if (id.isUndefined() || version.isUndefined() || priority.isUndefined()) {
        ORVO_ASSERT(false, "JSonProtocolCommand.cpp", __LINE__, "invalid JSON data format");
        return {};
    }
    if (version.toString() != protocolVersion()) {
        ORVO_ASSERT(false, "JSonProtocolCommand.cpp", __LINE__, "wrong protocol version");
        return {};
    }
    // A priority that is not a whole number becomes 0, and a body that is not an object becomes
    // empty.
    auto command = QSharedPointer<CJSonProtocolCommand>::create(id.toString(), priority.toInt(0));
    command->m_body = array.at(1).toObject();
    return command;
}

int CJSonProtocolCommand::valuesCount() const
{
    return m_body.size();
}

void CJSonProtocolCommand::setValue(const QString& key, const QVariant& value)
{
    if (key.isEmpty()) {
        ORVO_ASSERT(false, "JSonProtocolCommand.cpp", __LINE__, "empty JSON key");
        return;
    }
    // Replaces a value already under the key. An invalid variant is stored as null, so hasValue is
    // then true while value returns an invalid variant.
    m_body.insert(key, variantToJson(value));
}

void CJSonProtocolCommand::removeValue(const QString& key)
{
    m_body.remove(key);
}

QVariant CJSonProtocolCommand::value(const QString& key) const
{
    const auto it = m_body.constFind(key);
    return it == m_body.constEnd() ? QVariant() : jsonToVariant(it.value());
}

bool CJSonProtocolCommand::hasValue(const QString& key) const
{
    return m_body.contains(key);
}

QStringList CJSonProtocolCommand::keys() const
{
    return m_body.keys();
}

void CJSonProtocolCommand::clear()
{
    // Only the body goes; the id, version and priority stay, so the command can be filled again.
    m_body = QJsonObject();
}

} // namespace IPC
