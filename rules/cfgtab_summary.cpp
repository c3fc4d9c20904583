#include "rules/cfgtab.h"

#include "common/pagestyles.h"
#include "common/wheelguard.h"
#include "rules/cardwidgets.h"

#include <QLabel>
#include <QLineEdit>

namespace {

const char kSummaryErrorStyle[] = "color:#B71C1C;font-size:12px;";
const char kBadgeTail[] = "color:#FFFFFF;border-radius:11px;font-weight:bold;font-size:12px;";

const char kIdError[] = "ID 输入有误（十六进制）";
const char kReplyError[] = "读规则必须填写「回传 CAN ID」：从机应答回来的数据用哪个 CAN ID 发出去";
const char kReplyErrorTip[] =
        "\n\n从机应答的内容必须有一个明确的 CAN 出口，\n固件不再默认拿目标 LIN ID 当 CAN ID 用。";
const char kSummaryTipTail[] = "\n（灰色文字为自动生成的解释，不参与下发）";

QString hex(quint32 value)
{
    return QString::number(value, 16).toUpper();
}

// A mask field counts as valid when it is empty.
bool maskReads(const QLineEdit *edit)
{
    return edit->text().trimmed().isEmpty() || parseHexId(edit->text(), nullptr);
}

void setError(QLabel *summary, const QString &text, const QString &tip)
{
    summary->setText(text);
    restyle(summary, QLatin1String(kSummaryErrorStyle));
    summary->setToolTip(tip);
}

} // namespace

void CfgTab::onCardEdited()
{
    QObject *from = sender();
    RuleCard *card = cardOfEditor(from);
    if (!card)
        return;
    const auto styleFor = [](bool ok) {
        return QLatin1String(ok ? kIdEditStyle : kIdEditErrorStyle);
    };
    restyle(card->srcIdEdit, styleFor(parseHexId(card->srcIdEdit->text(), nullptr)));
    restyle(card->srcMaskEdit, styleFor(maskReads(card->srcMaskEdit)));
    restyle(card->dstIdEdit, styleFor(parseHexId(card->dstIdEdit->text(), nullptr)));
    if (from == card->typeCombo) {
        applyFlagApplicability(*card);
        updateReplyZone(*card);
        updateModeBadges(*card);
    }
    updateCardSummary(*card);
}

void CfgTab::updateCardSummary(RuleCard &card)
{
    quint32 src = 0;
    quint32 dst = 0;
    quint32 resp = 0;
    quint32 mask = 0;
    const bool srcOk = parseHexId(card.srcIdEdit->text(), &src);
    const bool dstOk = parseHexId(card.dstIdEdit->text(), &dst);
    const bool respOk = parseHexId(card.respIdEdit->text(), &resp);
    const bool maskGiven = !card.srcMaskEdit->text().trimmed().isEmpty();
    if (maskGiven && !parseHexId(card.srcMaskEdit->text(), &mask))
        mask = 0;
    if (!srcOk)
        src = 0;
    if (!dstOk)
        dst = 0;
    if (!respOk)
        resp = 0;
    const int type = card.typeCombo->currentData().toInt();
    const int flags = cardFlags(card);
    const bool linSource = type == RuleLinToCan;

    const char *badge = type == RuleCanToLin ? "background:#1565C0;"
            : type == RuleCanToLinRead       ? "background:#7B1FA2;"
                                             : "background:#EF6C00;";
    restyle(card.indexBadge, QLatin1String(badge) + QLatin1String(kBadgeTail));
    card.srcCaption->setText(linSource ? QStringLiteral("LIN 从机 ID")
                                       : QStringLiteral("源 CAN ID"));
    card.srcIdEdit->setToolTip(
            linSource ? QStringLiteral("要监听的 LIN 从机 ID（0~63）")
                      : QStringLiteral(
                              "CAN 源 ID（十六进制）。掩码留 0 时只有这个 ID 完全一致才触发"));
    card.dstCaption->setText(linSource ? QStringLiteral("目标 CAN ID")
                                       : QStringLiteral("目标 LIN ID"));
    card.dstIdEdit->setToolTip(
            linSource ? QStringLiteral(
                    "LIN 报文转发到的 CAN ID；勾选「回传帧用 29 位扩展帧」则按扩展帧发送")
                      : QStringLiteral("LIN 从机 ID（0~63）"));

    if (!srcOk || !dstOk) {
        const QString text = QString::fromUtf8(kIdError);
        setError(card.summary, text, text);
        return;
    }
    if (type == RuleCanToLinRead && !(respOk && resp != 0)) {
        const QString text = QString::fromUtf8(kReplyError);
        setError(card.summary, text, text + QString::fromUtf8(kReplyErrorTip));
        return;
    }

    const bool extended = (flags >> 1) & 1;
    QString text;
    if (linSource) {
        text = QStringLiteral("LIN 从机 ") + QString::number(src & 0x3F);
        text += maskGiven && mask != 0 && mask != 0x3F
                ? QStringLiteral(" (掩码 0x%1)").arg(hex(mask))
                : QStringLiteral(" (仅此 ID)");
        text += extended ? QStringLiteral(" → CAN 扩展 0x") : QStringLiteral(" → CAN 0x");
        text += hex(dst);
    } else {
        text = QStringLiteral("CAN 0x") + hex(src);
        text += maskGiven && mask != 0 ? QStringLiteral(" (掩码 0x%1)").arg(hex(mask))
                                       : QStringLiteral(" (仅此 ID)");
        if (type == RuleCanToLinRead) {
            text += QStringLiteral(" → 读 LIN ") + QString::number(dst & 0x3F);
            text += extended ? QStringLiteral(" → 回 CAN 扩展 0x") : QStringLiteral(" → 回 CAN 0x");
            text += hex(resp);
        } else {
            text += QStringLiteral(" → 写 LIN ") + QString::number(dst & 0x3F);
        }
    }
    if (card.lenSpin->value() > 0)
        text += QStringLiteral(" · %1B").arg(card.lenSpin->value());
    text += card.crcCombo->currentData().toInt() == 1 ? QStringLiteral(" · 增强")
                                                      : QStringLiteral(" · 经典");
    if (card.periodSpin->value() > 0)
        text += QStringLiteral(" · 每%1ms").arg(card.periodSpin->value());
    if (card.timeoutSpin->value() > 0)
        text += QStringLiteral(" · 超时%1ms").arg(card.timeoutSpin->value());

    card.summary->setText(text);
    restyle(card.summary, QLatin1String(kSummaryStyle));
    card.summary->setToolTip(text + QString::fromUtf8(kSummaryTipTail));
}
