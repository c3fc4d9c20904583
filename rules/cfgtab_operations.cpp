#include "rules/cfgtab.h"

// The five device operations: what each checks first, which requests it
// queues, and its end step once the last request has been answered.

#include "common/logwriter.h"
#include "rules/configchannel.h"
#include "rules/configdialogue.h"
#include "rules/ruleimage.h"

// One operation at a time: a second press is only logged.
bool CfgTab::refuseWhileBusy()
{
    const bool busy = dialogue->busy();
    if (busy)
        appendLog(busyLine());
    return busy;
}

void CfgTab::startOperation(const QList<PlannedRequest> &plan)
{
    dialogue->start(plan, stationId);
}

void CfgTab::abortOperation(const QString &reason)
{
    dialogue->abort(reason);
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
    // The window's DIP read is queued before the channel holds the link.
    emit deviceInfoRequested();
    readPurpose = ReadPurpose::RefreshCards;
    startOperation(readInfoPlan(replyTimeouts));
}

void CfgTab::onDownload()
{
    QByteArray image;
    if (refuseWhileBusy() || !imageForOperation(&image, downloadCheckFailedLine))
        return;
    // The whole image, header included; the header's imageCrc covers the records only.
    const quint32 wholeCrc = crc32Image(image);
    appendLog(downloadStartLine(image.size(), rules.size(), wholeCrc));
    writeLog("INFO", downloadFileLine(rules.size(), image.size()));
    startOperation(downloadPlan(image, wholeCrc, replyTimeouts));
}

void CfgTab::onVerify()
{
    QByteArray image;
    if (refuseWhileBusy() || !imageForOperation(&image, verifyCheckFailedLine))
        return;
    localImage = image;
    readPurpose = ReadPurpose::Verify;
    startOperation(verifyPlan(replyTimeouts));
}

void CfgTab::onDevDefault()
{
    if (refuseWhileBusy())
        return;
    startOperation(clearRulesPlan(replyTimeouts));
}

void CfgTab::onApply()
{
    if (refuseWhileBusy())
        return;
    startOperation(reloadPlan(replyTimeouts));
}

void CfgTab::runEndStep(int command)
{
    const ConverterValues &values = dialogue->converter();
    switch (command) {
    case ConfigCommand::ReadInfo:
        if (values.ruleCount < 0)
            return;
        appendLog(deviceInfoLine(values));
        if (readPurpose == ReadPurpose::RefreshCards) {
            dialogue->queue(refreshReadPlan(values.ruleCount, replyTimeouts), stationId);
            appendLog(refreshStartLine(storedTableSize(values.ruleCount)));
        }
        return;
    case ConfigCommand::End:
    case ConfigCommand::ClearRules:
        if (values.ruleCount >= 0)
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
    const QByteArray &readBuffer = dialogue->tableRead();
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
