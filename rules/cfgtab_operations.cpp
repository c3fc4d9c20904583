#include "rules/cfgtab.h"

// The five device operations: what each checks first, which requests it
// queues, and its end step once the last request has been answered.

#include "common/logwriter.h"
#include "rules/configchannel.h"
#include "rules/ruleimage.h"

// One operation at a time: a second press is only logged.
bool CfgTab::refuseWhileBusy()
{
    if (busy)
        appendLog(busyLine());
    return busy;
}

bool CfgTab::imageForOperation(QByteArray *image, QString (*checkFailedLine)(const QString &))
{
    bool ok = false;
    QString error;
    *image = buildImage(&ok, &error);
    if (!ok)
        appendLog(checkFailedLine(error));
    return ok;
}

void CfgTab::onReadInfo()
{
    if (refuseWhileBusy())
        return;
    startOperation(readInfoPlan(replyTimeouts));
    emit deviceInfoRequested();
    readBuffer.clear();
    readPurpose = ReadPurpose::RefreshCards;
    sendNext();
}

void CfgTab::onDownload()
{
    QByteArray image;
    if (refuseWhileBusy() || !imageForOperation(&image, downloadCheckFailedLine))
        return;
    // The whole image, header included; the header's imageCrc covers the records only.
    const quint32 wholeCrc = crc32Image(image);
    startOperation(downloadPlan(image, wholeCrc, replyTimeouts));
    appendLog(downloadStartLine(image.size(), rules.size(), wholeCrc));
    writeLog("INFO", downloadFileLine(rules.size(), image.size()));
    sendNext();
}

void CfgTab::onVerify()
{
    QByteArray image;
    if (refuseWhileBusy() || !imageForOperation(&image, verifyCheckFailedLine))
        return;
    readBuffer.clear();
    localImage = image;
    readPurpose = ReadPurpose::Verify;
    startOperation(verifyPlan(replyTimeouts));
    sendNext();
}

void CfgTab::onDevDefault()
{
    if (refuseWhileBusy())
        return;
    startOperation(clearRulesPlan(replyTimeouts));
    sendNext();
}

void CfgTab::onApply()
{
    if (refuseWhileBusy())
        return;
    startOperation(reloadPlan(replyTimeouts));
    sendNext();
}

void CfgTab::runEndStep(int command)
{
    const ConverterValues values{devProtocol, devRuleCount, devBank, devCfgId};
    switch (command) {
    case ConfigCommand::ReadInfo:
        if (devRuleCount < 0)
            return;
        appendLog(deviceInfoLine(values));
        if (readPurpose == ReadPurpose::RefreshCards) {
            enqueuePlan(refreshReadPlan(devRuleCount, replyTimeouts));
            appendLog(refreshStartLine(storedTableSize(devRuleCount)));
        }
        return;
    case ConfigCommand::End:
    case ConfigCommand::ClearRules:
        if (devRuleCount >= 0)
            appendLog(appliedLine(values));
        return;
    case ConfigCommand::ReadChunk:
        finishReadback();
        return;
    default:
        return;
    }
}

void CfgTab::finishReadback()
{
    if (readBuffer.isEmpty()) {
        appendLog(emptyReadLine());
        return;
    }
    if (readPurpose == ReadPurpose::RefreshCards) {
        parseImage(readBuffer);
        return;
    }
    // The table the converter holds, not the erased bank behind it.
    const QByteArray held = heldRuleTable(readBuffer);
    const quint32 localCrc = localImage.isEmpty() ? 0 : crc32Image(localImage);
    for (const QString &line :
         verifyResultLines(held, crc32Image(held), localImage, localCrc, readBuffer.size()))
        appendLog(line);
}
