#include "rules/cfgtab.h"

#include "common/logwriter.h"
#include "rules/rulejson.h"
#include "rules/rulevalidation.h"

#include <QFile>
#include <QFileDialog>
#include <QSaveFile>

void CfgTab::onExportJson()
{
    QString error;
    QVector<RuleRecord> rules;
    if (!checkedRules(&rules, &error)) {
        appendLog(QStringLiteral("配置检查失败：") + error);
        return;
    }
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("导出配置"),
                                                      QStringLiteral("canlin_cfg.json"),
                                                      QStringLiteral("JSON (*.json)"));
    if (path.isEmpty())
        return;
    // The receive chain runs inside the dialog: a read that ended meanwhile
    // has replaced the cards, so what is written is checked again now.
    if (!checkedRules(&rules, &error)) {
        appendLog(QStringLiteral("配置检查失败：") + error);
        return;
    }
    // Written beside the target and moved over it only when complete, so a
    // failed write neither leaves half a file nor reports success.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        appendLog(QStringLiteral("无法写入文件：") + path);
        return;
    }
    // commit() alone moves a file whose buffered write failed halfway over
    // the old one, so the count and the flush are checked first.
    const QByteArray text = writeRuleFile(rules, cfgId);
    if (file.write(text) != text.size() || !file.flush() || !file.commit()) {
        file.cancelWriting();
        appendLog(QStringLiteral("无法写入文件：") + path);
        return;
    }
    appendLog(QStringLiteral("已导出 ") + path);
    writeLog("INFO", QStringLiteral("导出规则配置到文件 %1").arg(path));
}

void CfgTab::onImportJson()
{
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("导入配置"), QString(),
                                                      QStringLiteral("JSON (*.json)"));
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        appendLog(QStringLiteral("无法打开文件：") + path);
        return;
    }
    // A file far larger than any rule list is refused before it is read.
    if (file.size() > kRuleFileMaxBytes) {
        appendLog(ruleFileTooLargeMessage(file.size()));
        return;
    }
    const QByteArray text = file.read(kRuleFileMaxBytes + 1);
    file.close();
    importRuleFile(text, path);
}

void CfgTab::importRuleFile(const QByteArray &text, const QString &path)
{
    if (text.size() > kRuleFileMaxBytes) {
        appendLog(ruleFileTooLargeMessage(text.size()));
        return;
    }

    const RuleFileContent content = readRuleFile(text);
    if (content.hasCfgId)
        setCfgId(content.cfgId);
    if (content.outcome != RuleFileContent::Accepted) {
        appendLog(content.message);
        return;
    }

    replaceRules(content.rules);
    appendLog(QStringLiteral("已导入 %1 条规则（%2）").arg(content.elementCount).arg(path));
    writeLog("INFO",
             QStringLiteral("导入规则配置：%1 条（文件 %2）").arg(content.elementCount).arg(path));

    // The cards show identifiers within 29 bits, so an identifier of the file
    // beyond them is checked as the file holds it: it must not vanish silently.
    QString error;
    bool ok = true;
    for (int i = 0; i < content.rules.size() && ok; ++i)
        ok = validateRecord(content.rules.at(i), i + 1, &error);
    if (ok)
        buildImage(&ok, &error);
    if (!ok)
        appendLog(QStringLiteral("导入完成，但存在字段问题：") + error);
}
