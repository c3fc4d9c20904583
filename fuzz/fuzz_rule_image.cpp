// A rule-table image as read back from the converter, shown by the rules
// page: CfgTab::parseImage checks it and, when it passes, replaces the cards.
// Besides the sanitizers: a refused image leaves the cards alone, an accepted
// one leaves exactly its rules.

#include "widget_test_access.h"
#include "window_harness.h"

#include "rules/ruleimage.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzwindow::window();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    CfgTab *page = WidgetTestAccess::cfgTab(fuzzwindow::window());
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const int before = CfgTabProbe::cardCount(*page);

    page->parseImage(bytes);

    RuleTableImage image;
    QString failure;
    const bool accepted = readRuleImage(bytes, &image, &failure);
    const int expected = accepted ? image.ruleCount : before;
    if (CfgTabProbe::cardCount(*page) != expected) {
        fprintf(stderr, "image %s, %d cards where %d were expected\n",
                accepted ? "accepted" : "refused", CfgTabProbe::cardCount(*page), expected);
        std::abort();
    }
    fuzzwindow::settle();
    fuzzwindow::trimGrowth();
    return 0;
}
