#include "rules/cfgtab.h"

// Configuration channel and the five device operations.

void CfgTab::handleConfigReply(const unsigned char *data, int length)
{
    Q_UNUSED(data);
    Q_UNUSED(length);
}

QByteArray CfgTab::buildFrame(quint8 station, quint8 command, const QByteArray &payload) const
{
    Q_UNUSED(station);
    Q_UNUSED(command);
    Q_UNUSED(payload);
    return QByteArray();
}

void CfgTab::enqueueRequest(quint8 station, int command, const QByteArray &payload, int timeoutMs,
                            const QString &label)
{
    Q_UNUSED(station);
    Q_UNUSED(command);
    Q_UNUSED(payload);
    Q_UNUSED(timeoutMs);
    Q_UNUSED(label);
}

void CfgTab::sendNext() {}

void CfgTab::abortOperation(const QString &reason)
{
    Q_UNUSED(reason);
}

void CfgTab::releaseSerial() {}

void CfgTab::runEndStep(int command)
{
    Q_UNUSED(command);
}

void CfgTab::finishReadback() {}

void CfgTab::onReadInfo() {}

void CfgTab::onDownload() {}

void CfgTab::onVerify() {}

void CfgTab::onDevDefault() {}

void CfgTab::onApply() {}

void CfgTab::onTimeout() {}
