#pragma once

#include <QString>

class QFrame;
class QWidget;

// The About tab's content: a head card, one card per released version (newest
// first) and a closing note. Returns a new parentless widget; the caller owns it.
QWidget *buildAboutPage();

// One version card. The current version's card has a blue border and title.
// Returns a new parentless frame; the caller owns it.
QFrame *buildVersionCard(const QString &title, const QString &date, const QString &changesHtml,
                         bool current);
