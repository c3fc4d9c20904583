#pragma once

// One rule card: pointers to the widgets of a card on the rules page. The
// widgets belong to the card's frame; the page owns the record itself. A
// card shows one rule of the page's list at a time, or none while it waits
// to be shown again.

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class WheelGuardCombo;
class WheelGuardSpin;

constexpr int kFlagBoxCount = 5;
// Flag bit of each flag box, in box order.
constexpr int kFlagBoxBits[kFlagBoxCount] = {0, 1, 2, 3, 7};

struct RuleCard
{
    QFrame *frame = nullptr;
    QLabel *indexBadge = nullptr;
    QLabel *summary = nullptr;
    WheelGuardCombo *typeCombo = nullptr;
    QLineEdit *srcIdEdit = nullptr;
    QLineEdit *srcMaskEdit = nullptr;
    QLineEdit *dstIdEdit = nullptr;
    QLabel *srcCaption = nullptr;
    QLabel *dstCaption = nullptr;
    QWidget *replyZone = nullptr;
    QLineEdit *respIdEdit = nullptr;
    QLabel *respCaption = nullptr;
    QWidget *modeRow = nullptr;
    QLabel *masterBadge = nullptr;
    QLabel *slaveBadge = nullptr;
    int legacyFlags = 0;
    WheelGuardSpin *lenSpin = nullptr;
    WheelGuardCombo *crcCombo = nullptr;
    WheelGuardCombo *byteMapCombos[8] = {};
    WheelGuardSpin *periodSpin = nullptr;
    WheelGuardSpin *timeoutSpin = nullptr;
    QCheckBox *flagBoxes[kFlagBoxCount] = {};
    QPushButton *copyButton = nullptr;
    QPushButton *upButton = nullptr;
    QPushButton *downButton = nullptr;
    QPushButton *deleteButton = nullptr;
    // The position in the list of the rule shown; -1 while it shows none.
    int row = -1;
};
