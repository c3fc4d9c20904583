/*
 * Builds the About tab as a vertical stack of styled cards. A head card shows the title and the
 * current version and date, then one card follows per kHistory entry in array order, then a
 * closing note. Each frame's style is selected by its object name, so its border and background do
 * not spread to the labels inside, and those labels clear their own borders. Every widget is
 * created parentless and adopted by the layout it is added to.
 */
#include "mainwindow/aboutpage.h"
#include "mainwindow/version.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// One release in the history: its title, its release date, whether it is the running version, and
// its change list as rich-text HTML.
struct VersionEntry
{
    const char *title;
    const char *date;
    bool current;
    const char *changes;
};

// Newest first. The current one is named by the project's version; a release
// puts its entry on top and writes the previous one's version and date out.
const VersionEntry kHistory[] = {
        {kAppVersion, kAppVersionDate, true,
         "<ul><li>顶栏重排：串口、波特率、站号一行排布，打开串口后自动开始收发数据上报</li>"
         "<li>主机 / 从机模式在任意页面右上角徽标显示，无需切换页面查看</li>"
         "<li>LIN 收发页标注每帧校验类型（增强校验 / 经典校验）</li>"
         "<li>软件升级页改版：设备信息、升级操作、串口日志分区清晰，收发日志彩色显示</li>"
         "<li>适配高分辨率屏幕，不同缩放比例下字体大小一致、显示清晰</li></ul>"},
        {"V1.1.0", "2026-11", false,
         "<ul><li>转换规则容量由 60 条提升至 200 条，工具栏实时显示已用条数</li>"
         "<li>字节映射改为下拉直接选择“取源第几字节”，不再手工填写编号</li>"
         "<li>每条规则标注在主机 / 从机模式下是否生效</li>"
         "<li>CAN→LIN 写规则界面去掉用不到的回传帧配置</li>"
         "<li>设备 SN 显示修正，改为只读防止误改（写入统一由产线工具完成）</li></ul>"},
        {"V1.0.0", "2026-03", false,
         "<ul><li>首个正式版本</li>"
         "<li>CAN、LIN、RS485 收发调试</li>"
         "<li>设备参数配置与固件升级</li>"
         "<li>转换规则编辑与下发</li></ul>"},
};

QFrame *buildHeadCard()
{
    auto *head = new QFrame;
    head->setObjectName("aboutHead");
    head->setStyleSheet(
            "QFrame#aboutHead{background:#FFFFFF;border:1px solid #1E6FD9;border-radius:6px;}");
    auto *lay = new QVBoxLayout(head);
    lay->setContentsMargins(16, 14, 16, 14);
    lay->setSpacing(4);

    auto *title = new QLabel(QString::fromUtf8("CAN/LIN/485 协议转换器配置软件"));
    title->setStyleSheet("QLabel{font-size:20px;font-weight:bold;color:#0B2A47;border:none;}");
    lay->addWidget(title);

    // Both placeholders in one pass, so a "%2" inside the version could not be replaced again.
    auto *line = new QLabel(
            QString::fromUtf8(
                    "当前版本 <span style='color:#1E6FD9;font-weight:bold;font-size:15px;'>%1</span>"
                    "\u3000发布日期 %2\u3000\u3000配套固件 1.0.x 系列")
                    .arg(QString::fromUtf8(kAppVersion), QString::fromUtf8(kAppVersionDate)));
    // Rich text is needed so the span around the version renders as styling rather than as literal
    // tags.
    line->setTextFormat(Qt::RichText);
    line->setStyleSheet("QLabel{font-size:13px;color:#51687B;border:none;}");
    lay->addWidget(line);
    return head;
}

QFrame *buildClosingCard()
{
    auto *card = new QFrame;
    card->setObjectName("aboutCompany");
    card->setStyleSheet(
            "QFrame#aboutCompany{background:#F0F6FF;border:1px solid #C7DCF5;border-radius:6px;}");
    auto *lay = new QVBoxLayout(card);
    lay->setContentsMargins(16, 14, 16, 14);
    lay->setSpacing(5);
    auto *note = new QLabel(QString::fromUtf8(
            "本软件配套Quorvel Pelmar 系列 CAN/LIN/485 协议转换器使用，升级软件时请同步关注配套固件版本。"));
    // Word wrap lets the long note break across lines within the card's width.
    note->setWordWrap(true);
    note->setStyleSheet("QLabel{font-size:12px;color:#7C8FA0;border:none;}");
    lay->addWidget(note);
    return card;
}

} // namespace

QFrame *buildVersionCard(const QString &title, const QString &date, const QString &changesHtml,
                         bool current)
{
    auto *card = new QFrame;
    // The current version's card gets its own object name and a blue border, the others a grey
    // one, each selected by name.
    if (current) {
        card->setObjectName("aboutCardCur");
        card->setStyleSheet(
                "QFrame#aboutCardCur{background:#FFFFFF;border:1px solid #1E6FD9;border-radius:6px;}");
    } else {
        card->setObjectName("aboutCard");
        card->setStyleSheet(
                "QFrame#aboutCard{background:#FFFFFF;border:1px solid #D4DEE8;border-radius:6px;}");
    }
    auto *lay = new QVBoxLayout(card);
    lay->setContentsMargins(16, 12, 16, 12);
    lay->setSpacing(6);

    // All three placeholders are filled in one arg call, so a percent sequence inside the title or
    // date is not replaced again.
    auto *head = new QLabel(
            QStringLiteral(
                    "<span style='font-size:15px;font-weight:bold;color:%1;'>%2</span>"
                    "<span style='font-size:12px;color:#7C8FA0;'>&nbsp;&nbsp;&nbsp;&nbsp;%3</span>")
                    .arg(current ? QStringLiteral("#1E6FD9") : QStringLiteral("#0B2A47"), title,
                         date));
    head->setTextFormat(Qt::RichText);
    // The heading can be selected with the mouse, for copying a version or date.
    head->setTextInteractionFlags(Qt::TextSelectableByMouse);
    head->setStyleSheet("QLabel{background:transparent;border:none;}");

    auto *body = new QLabel(changesHtml);
    body->setTextFormat(Qt::RichText);
    body->setWordWrap(true);
    body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    body->setStyleSheet("QLabel{font-size:13px;color:#37474F;background:transparent;border:none;}");

    lay->addWidget(head);
    lay->addWidget(body);
    return card;
}

QWidget *buildAboutPage()
{
    auto *page = new QWidget;
    auto *lay = new QVBoxLayout(page);
    lay->setContentsMargins(14, 14, 14, 14);
    lay->setSpacing(10);

    lay->addWidget(buildHeadCard());
    // Cards follow kHistory's order, so the newest release comes first, directly under the head
    // card.
    for (const VersionEntry &v : kHistory) {
        QString title = QString::fromUtf8(v.title);
        // Only the entry flagged current gets the suffix; its title comes from kAppVersion, as the
        // head card's version does.
        if (v.current)
            title += QStringLiteral("（当前版本）");
        lay->addWidget(buildVersionCard(title, QString::fromUtf8(v.date),
                                        QString::fromUtf8(v.changes), v.current));
    }
    lay->addWidget(buildClosingCard());
    // The stretch takes the spare height, so the cards keep their natural size at the top.
    lay->addStretch(1);
    return page;
}
