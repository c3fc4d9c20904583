/*
 * Converts rule lists to and from the JSON rule file. writeRuleFile turns each record into an
 * object with ruleObject and wraps the list with the format tag, the file version and cfgId.
 * readRuleFile parses the text, checks the tag and the rule count, and reads cfgId. It then builds
 * each rule with ruleFromObject and checks its type, LIN identifier and byte map, refusing the
 * whole file at the first bad rule. The json* helpers turn JSON numbers into integers without
 * casting a double that is out of range.
 */
#include "rules/rulejson.h"

#include "rules/rulevalidation.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QStringList>

#include <cmath>

const char kRuleFileFormat[] = "kelvaron-canlin-cfg";

namespace {

// Written into every file; readRuleFile does not compare it.
constexpr int kRuleFileVersion = 3;
constexpr int kCfgIdMax = 999999;

// Identifiers go in as qint64, so values from 0x80000000 upward stay positive in the file. The
// byte map is written as its comma-separated text.
QJsonObject ruleObject(const RuleRecord &r)
{
    QJsonObject o;
    o.insert(QStringLiteral("type"), r.type);
    o.insert(QStringLiteral("srcId"), qint64(r.srcId));
    o.insert(QStringLiteral("srcMask"), qint64(r.srcMask));
    o.insert(QStringLiteral("dstId"), qint64(r.dstId));
    o.insert(QStringLiteral("respCanId"), qint64(r.respCanId));
    o.insert(QStringLiteral("flags"), r.flags);
    o.insert(QStringLiteral("crcType"), r.crcType);
    o.insert(QStringLiteral("len"), r.len);
    o.insert(QStringLiteral("periodMs"), r.periodMs);
    o.insert(QStringLiteral("timeoutMs"), r.timeoutMs);
    o.insert(QStringLiteral("byteMap"), formatByteMap(r.byteMap));
    return o;
}

// A missing member reads as an undefined value and so as 0. Flags pass through jsonUInt32, so -1
// and 4294967295 both give all bits set. The byte map is not read here, because readRuleFile
// parses it only after the type and LIN checks.
RuleRecord ruleFromObject(const QJsonObject &o)
{
    RuleRecord r;
    r.type = jsonInteger(o.value(QLatin1String("type")));
    r.srcId = jsonUInt32(o.value(QLatin1String("srcId")));
    r.srcMask = jsonUInt32(o.value(QLatin1String("srcMask")));
    r.dstId = jsonUInt32(o.value(QLatin1String("dstId")));
    r.respCanId = jsonUInt32(o.value(QLatin1String("respCanId")));
    r.flags = static_cast<qint32>(jsonUInt32(o.value(QLatin1String("flags"))));
    r.crcType = jsonInteger(o.value(QLatin1String("crcType")));
    r.len = jsonInteger(o.value(QLatin1String("len")));
    r.periodMs = jsonInteger(o.value(QLatin1String("periodMs")));
    r.timeoutMs = jsonInteger(o.value(QLatin1String("timeoutMs")));
    return r;
}

// Upper-case hex without a prefix; the messages put "0x" in front, so 0x40 reads as "0x40".
QString hexUpper(quint32 value)
{
    return QString::number(value, 16).toUpper();
}

} // namespace

QString formatByteMap(const quint8 map[8])
{
    QStringList parts;
    for (int k = 0; k < 8; ++k)
        parts << QStringLiteral("%1").arg(map[k], 2, 16, QLatin1Char('0')).toUpper();
    return parts.join(QLatin1Char(','));
}

bool parseByteMap(const QString &text, quint8 map[8])
{
    // Because empty parts are dropped, "0,,1,2,3,4,5,6,7" still counts as eight parts.
    const QStringList parts = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (parts.size() != 8)
        return false;
    for (int k = 0; k < 8; ++k) {
        quint32 value = 0;
        // Each part goes through parseHexId, so "0x7" is accepted; 8 to 0xFE are refused.
        if (!parseHexId(parts.at(k), &value) || (value > 7 && value != 0xFF))
            return false;
        map[k] = static_cast<quint8>(value);
    }
    return true;
}

QByteArray writeRuleFile(const QVector<RuleRecord> &rules, int cfgId)
{
    QJsonArray list;
    for (const RuleRecord &r : rules)
        list.append(ruleObject(r));
    QJsonObject top;
    top.insert(QStringLiteral("format"), QLatin1String(kRuleFileFormat));
    top.insert(QStringLiteral("version"), kRuleFileVersion);
    top.insert(QStringLiteral("cfgId"), cfgId);
    top.insert(QStringLiteral("rules"), list);
    return QJsonDocument(top).toJson(QJsonDocument::Indented);
}

quint32 jsonUInt32(const QJsonValue &value)
{
    const double d = value.toDouble();
    if (!std::isfinite(d))
        return 0;
    // fmod is exact, so this is the integer part modulo 2^32 for any double.
    double rest = std::fmod(std::trunc(d), 4294967296.0);
    // The remainder keeps the sign of the input, so -1 gives -1 and becomes 4294967295 after
    // adding 2^32.
    if (rest < 0)
        rest += 4294967296.0;
    return static_cast<quint32>(rest);
}

qint32 jsonInteger(const QJsonValue &value)
{
    if (!value.isDouble())
        return 0;
    const double d = value.toDouble();
    // The range test comes before the cast, because casting an out-of-range double to an integer
    // is undefined. Examples: 3.0 gives 3, 3.5 gives 0 and 2147483648 gives 0.
    if (!std::isfinite(d) || std::trunc(d) != d || d < -2147483648.0 || d > 2147483647.0)
        return 0;
    return static_cast<qint32>(d);
}

int jsonClamped(const QJsonValue &value, int lo, int hi)
{
    const double d = value.toDouble();
    if (!std::isfinite(d))
        return 0;
    const double whole = std::trunc(d);
    // Compared as doubles before any cast, so 1e12 clamps to hi without overflow. Examples with
    // 0..999999: -5 gives 0 and 12.9 gives 12.
    if (whole <= lo)
        return lo;
    if (whole >= hi)
        return hi;
    return static_cast<int>(whole);
}

RuleFileContent readRuleFile(const QByteArray &text)
{
    RuleFileContent content;
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        content.outcome = RuleFileContent::NotJson;
        content.message = QStringLiteral("JSON 解析失败：") + parseError.errorString();
        return content;
    }
    const QJsonObject top = doc.object();
    if (top.value(QLatin1String("format")).toString() != QLatin1String(kRuleFileFormat)) {
        content.outcome = RuleFileContent::WrongFormat;
        content.message = QStringLiteral("不是本工具导出的配置文件");
        return content;
    }
    const QJsonArray list = top.value(QLatin1String("rules")).toArray();
    // Set before the limit check, so a refusal for too many rules still reports the count.
    content.elementCount = list.size();
    if (list.size() > kMaxRules) {
        content.outcome = RuleFileContent::TooManyRules;
        content.message = QStringLiteral("规则 %1 条，超过上限").arg(list.size());
        return content;
    }
    if (top.contains(QLatin1String("cfgId"))) {
        content.hasCfgId = true;
        content.cfgId = jsonClamped(top.value(QLatin1String("cfgId")), 0, kCfgIdMax);
    }

    content.rules.reserve(list.size());
    for (int i = 0; i < list.size(); ++i) {
        const int n = i + 1;
        // An element that is not an object reads as an empty object, with every field 0.
        const QJsonObject o = list.at(i).toObject();
        RuleRecord r = ruleFromObject(o);
        if (!isKnownRuleType(r.type)) {
            content.message =
                    QStringLiteral("第 %1 条规则类型非法（%2），已取消导入").arg(n).arg(r.type);
        } else if (!linIdInRange(r)) {
            content.message = r.type == RuleLinToCan
                    ? QStringLiteral("第 %1 条：LIN 源 ID 0x%2 超出 0x3F，已取消导入")
                              .arg(n)
                              .arg(hexUpper(r.srcId))
                    : QStringLiteral("第 %1 条：目标 LIN ID 0x%2 超出 0x3F，已取消导入")
                              .arg(n)
                              .arg(hexUpper(r.dstId));
        } else {
            const QString map = o.value(QLatin1String("byteMap")).toString();
            // A missing or empty byteMap keeps the identity map of the default record.
            if (!map.isEmpty() && !parseByteMap(map, r.byteMap))
                content.message = QStringLiteral("第 %1 条规则 byteMap 非法，已取消导入").arg(n);
        }
        if (!content.message.isEmpty()) {
            content.outcome = RuleFileContent::RuleRejected;
            // Rules read before the bad one are dropped, so a refusal never returns a partial
            // list.
            content.rules.clear();
            return content;
        }
        content.rules.append(r);
    }
    content.outcome = RuleFileContent::Accepted;
    return content;
}

QString ruleFileTooLargeMessage(qint64 bytes)
{
    return QStringLiteral("JSON 解析失败：文件过大（%1 字节，上限 %2 字节）")
            .arg(bytes)
            .arg(kRuleFileMaxBytes);
}
