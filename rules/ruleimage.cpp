/*
 * Turns a list of rule records into the byte image the converter stores, and turns that image back
 * into records. buildRuleImage writes the header fields at the shared offsets, writes each record
 * with putRecord and stamps a CRC-32 of the record area. readRuleImage checks the header and
 * rebuilds the records with ruleFromImageRecord, leaving the CRC comparison to imageRecordsCrc.
 * startsAsRuleTable, ruleTableLength and heldRuleTable work on raw received bytes: they recognise
 * a table and cut it to the length its header gives.
 */
#include "rules/ruleimage.h"

#include "common/byteorder.h"
#include "common/crc32.h"

#include <vector>

namespace {

// Writes one record into the 32 bytes at out. The four identifiers are little-endian words at 0,
// 4, 8 and 12. The low bytes of type, flags, checksum type and length go at 16 to 19, the byte map
// at 20 to 27, and period and timeout as 16-bit words at 28 and 30. ruleFromImageRecord reads the
// same offsets.
void putRecord(unsigned char *out, const RuleRecord &r)
{
    putLe32(out, r.srcId);
    putLe32(out + 4, r.srcMask);
    putLe32(out + 8, r.dstId);
    putLe32(out + 12, r.respCanId);
    // Only the low 8 bits are stored, so a type of 0x102 is written as 0x02 and reads back as 2.
    out[16] = static_cast<unsigned char>(r.type & 0xFF);
    out[17] = static_cast<unsigned char>(r.flags & 0xFF);
    out[18] = static_cast<unsigned char>(r.crcType & 0xFF);
    out[19] = static_cast<unsigned char>(r.len & 0xFF);
    for (int k = 0; k < 8; ++k)
        out[20 + k] = r.byteMap[k];
    putLe16(out + 28, static_cast<quint32>(r.periodMs));
    putLe16(out + 30, static_cast<quint32>(r.timeoutMs));
}

} // namespace

quint32 crc32Image(const unsigned char *data, int length)
{
    // The register starts at all ones and the result is inverted. With no bytes the register stays
    // 0xFFFFFFFF, so the result is 0.
    return ~crc32Update(data, length, 0xFFFFFFFFu);
}

quint32 crc32Image(const QByteArray &bytes)
{
    return crc32Image(reinterpret_cast<const unsigned char *>(bytes.constData()), bytes.size());
}

QByteArray buildRuleImage(const QVector<RuleRecord> &rules, quint32 cfgId)
{
    const int count = rules.size();
    // Zero-filled, so the reserved bytes, both baud fields and the apply flags stay 0. Example: 3
    // rules give 40 + 3 × 32 = 136 bytes.
    std::vector<unsigned char> bytes(size_t(kImageHeaderLength + kImageRecordLength * count), 0);
    unsigned char *b = bytes.data();
    putLe32(b + kImageMagicAt, kImageMagic);
    putLe16(b + kImageFormatVersionAt, kImageFormatVersion);
    putLe16(b + kImageHeaderLengthAt, kImageHeaderLength);
    putLe16(b + kImageRuleCountAt, static_cast<quint32>(count));
    putLe32(b + kImageCfgIdAt, cfgId);
    for (int i = 0; i < count; ++i)
        putRecord(b + kImageHeaderLength + ptrdiff_t(kImageRecordLength) * i, rules.at(i));
    // With no records the CRC field keeps its 0, the same value crc32Image gives for no bytes.
    if (count > 0)
        putLe32(b + kImageCrcAt, crc32Image(b + kImageHeaderLength, kImageRecordLength * count));
    return QByteArray(reinterpret_cast<const char *>(b), int(bytes.size()));
}

RuleRecord ruleFromImageRecord(const unsigned char *record)
{
    RuleRecord r;
    r.srcId = readLe32(record);
    r.srcMask = readLe32(record + 4);
    r.dstId = readLe32(record + 8);
    r.respCanId = readLe32(record + 12);
    r.type = record[16];
    r.flags = record[17];
    r.crcType = record[18];
    r.len = record[19];
    for (int k = 0; k < 8; ++k)
        r.byteMap[k] = record[20 + k];
    r.periodMs = readLe16(record + 28);
    r.timeoutMs = readLe16(record + 30);
    return r;
}

bool readRuleImage(const QByteArray &bytes, RuleTableImage *image, QString *failure)
{
    const int length = bytes.size();
    // `failure` must point to a string, because every refusal writes through it. `image` is
    // written only on success.
    if (length < kImageHeaderLength) {
        *failure = QStringLiteral("读取到的配置长度不足，未刷新界面");
        return false;
    }
    const auto *b = reinterpret_cast<const unsigned char *>(bytes.constData());
    RuleTableImage head;
    head.magic = readLe32(b + kImageMagicAt);
    head.formatVersion = readLe16(b + kImageFormatVersionAt);
    head.headerLength = readLe16(b + kImageHeaderLengthAt);
    head.ruleCount = readLe16(b + kImageRuleCountAt);
    head.applyFlags = readLe16(b + kImageApplyFlagsAt);
    head.canBaud = readLe32(b + kImageCanBaudAt);
    head.linBaud = readLe32(b + kImageLinBaudAt);
    head.cfgId = readLe32(b + kImageCfgIdAt);
    head.imageCrc = readLe32(b + kImageCrcAt);

    // The version is checked before the magic and the length, so an image of another version gets
    // the upgrade text rather than the structure text. Version 3 prints as v0.3 (3 >> 8 = 0, 3 &
    // 0xFF = 3).
    if (head.formatVersion != kImageFormatVersion) {
        *failure =
                QStringLiteral(
                        "设备配置协议版本 v%1.%2，本工具为 v%3.%4，结构不兼容。请先把固件升级到对应版本，再读取配置。")
                        .arg(head.formatVersion >> 8)
                        .arg(head.formatVersion & 0xFF)
                        .arg(kImageFormatVersion >> 8)
                        .arg(kImageFormatVersion & 0xFF);
        return false;
    }
    // The bytes must cover the whole record area; for example 200 rules need 40 + 6400 = 6440
    // bytes. Extra bytes behind that area are accepted.
    if (head.headerLength != kImageHeaderLength || head.ruleCount > kMaxRules
        || head.magic != kImageMagic
        || length < kImageHeaderLength + kImageRecordLength * head.ruleCount) {
        *failure =
                QStringLiteral("设备配置结构不合法（magic=0x%1，规则数=%2，长度=%3），未刷新界面")
                        .arg(QString::number(head.magic, 16).toUpper())
                        .arg(head.ruleCount)
                        .arg(length);
        return false;
    }
    head.rules.reserve(head.ruleCount);
    for (int i = 0; i < head.ruleCount; ++i)
        head.rules.append(
                ruleFromImageRecord(b + kImageHeaderLength + ptrdiff_t(kImageRecordLength) * i));
    *image = head;
    return true;
}

quint32 imageRecordsCrc(const QByteArray &bytes, const RuleTableImage &image)
{
    // Reads 32 × ruleCount bytes behind the header, so `bytes` must be at least as long as
    // readRuleImage required for this image.
    return crc32Image(reinterpret_cast<const unsigned char *>(bytes.constData())
                              + kImageHeaderLength,
                      kImageRecordLength * image.ruleCount);
}

bool startsAsRuleTable(const unsigned char *bytes, int length)
{
    // Only the magic and the header length are compared; the version and the records are not
    // looked at. The 10-byte minimum also covers the rule count, which ruleTableLength reads.
    return bytes && length >= kImageRuleCountAt + 2
            && readLe32(bytes + kImageMagicAt) == kImageMagic
            && readLe16(bytes + kImageHeaderLengthAt) == kImageHeaderLength;
}

int ruleTableLength(const unsigned char *bytes, int length)
{
    if (!bytes || length < kImageRuleCountAt + 2)
        return -1;
    // The count is used as read, without a magic or limit check. Example: a count of 5 gives 40 +
    // 160 = 200. The largest count, 65535, gives 2097160, which still fits in an int.
    return kImageHeaderLength + kImageRecordLength * readLe16(bytes + kImageRuleCountAt);
}

QByteArray heldRuleTable(const QByteArray &readBack)
{
    RuleTableImage image;
    QString failure;
    // A read-back whose header fails the check is returned whole. Otherwise the trailing bytes are
    // dropped: 4096 bytes with a count of 2 become the first 104.
    if (!readRuleImage(readBack, &image, &failure))
        return readBack;
    return readBack.left(kImageHeaderLength + kImageRecordLength * image.ruleCount);
}
