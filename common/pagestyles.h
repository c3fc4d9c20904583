#pragma once

// Styles that the rules page and the parameters page share, so the two pages
// of guarded inputs look alike (the firmware page's upgrade button too).

// The page's own style sheet for its spin boxes, combo boxes, buttons and groups.
inline constexpr char kInputPageStyle[] =
        "QSpinBox{border:1px solid #B9C7D4;border-radius:3px;padding:1px 3px;background:#FFFFFF;"
        "font-size:13px;color:#1C2B33;}QSpinBox:focus{border:1px solid #1565C0;background:#F4FAFF;}"
        "QComboBox{border:1px solid #B9C7D4;border-radius:3px;padding:1px 4px;background:#FFFFFF;"
        "font-size:13px;color:#1C2B33;}QComboBox:focus{border:1px solid #1565C0;}"
        "QPushButton{font-size:13px;}QCheckBox{font-size:12px;}"
        "QGroupBox{font-weight:bold;color:#0B2A47;font-size:13px;}";

// The blue button that writes to the converter ("下载到控制器", "写入到设备",
// "开始升级").
inline constexpr char kPrimaryButtonStyle[] =
        "QPushButton{border:1px solid #1565C0;border-radius:4px;background:#1E6FD9;color:#FFFFFF;"
        "font-weight:bold;padding:4px 12px;"
        "}QPushButton:hover{background:#1877E8;}QPushButton:pressed{background:#0D47A1;}"
        "QPushButton:disabled{background:#B9CDE8;border-color:#B9CDE8;color:#FFFFFF;}";

// The page log pane.
inline constexpr char kLogPaneStyle[] =
        "QPlainTextEdit{font-family:Consolas,'Courier New',monospace;font-size:12px;"
        "background:#FBFCFD;border:1px solid #E1E7EE;border-radius:5px;color:#37474F;}";

// The white card and its shaded inner zone (makeCard and makeZone in
// pagewidgets.h). The rule cards and the parameters page's one card both carry
// these object names, which the selectors match; the card's name is older
// than its second user.
inline constexpr char kSharedCardObjectName[] = "ruleCard";
inline constexpr char kCardStyle[] =
        "QFrame#ruleCard{background:#FFFFFF;border:1px solid #C6D4E1;border-radius:8px;}"
        "QFrame#ruleCard:hover{border:1px solid #9CC2EC;}";
inline constexpr char kZoneObjectName[] = "advZone";
inline constexpr char kZoneStyle[] =
        "QFrame#advZone{background:#EEF3FA;border:1px solid #DCE5EE;border-radius:5px;}";

// A card's one-line summary, and the small grey notes on the pages.
inline constexpr char kSummaryStyle[] = "color:#3D586B;font-size:12px;";
inline constexpr char kNoteStyle[] = "color:#7C8FA0;font-size:11px;";
