// A JSON rule file imported on the rules page: CfgTab::importRuleFile, the
// import behind "导入 JSON" once the file is read, with every check it makes.
// Besides the sanitizers: an accepted file leaves exactly its rules on the
// page, a refused one leaves the cards alone, the cfgId goes into the page
// whenever the file gets that far, and writing the file's rules out and
// reading them again gives the same rules and cfgId.

#include "widget_test_access.h"
#include "window_harness.h"

#include "rules/rulejson.h"

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void broken(const char *what)
{
    fprintf(stderr, "rule file: %s\n", what);
    std::abort();
}

void importFile(const QByteArray &text)
{
    CfgTab *page = WidgetTestAccess::cfgTab(fuzzwindow::window());
    const int before = CfgTabProbe::cardCount(*page);
    CfgTabProbe::setCfgId(*page, 1);

    page->importRuleFile(text, QStringLiteral("fuzz.json"));

    if (text.size() > kRuleFileMaxBytes) { // refused unread
        if (CfgTabProbe::cardCount(*page) != before || CfgTabProbe::cfgId(*page) != 1)
            broken("a file too large changes the page");
        return;
    }
    const RuleFileContent content = readRuleFile(text);
    const bool accepted = content.outcome == RuleFileContent::Accepted;
    if (!accepted && !content.rules.isEmpty())
        broken("a refused file yields rules");
    const int cards = CfgTabProbe::cardCount(*page);
    if (cards > kMaxRules || cards != (accepted ? content.rules.size() : before))
        broken("cards on the page");
    if (CfgTabProbe::cfgId(*page) != (content.hasCfgId ? content.cfgId : 1))
        broken("cfgId on the page");
    if (!accepted)
        return;
    if (content.rules.size() != content.elementCount)
        broken("rule count");

    const int cfgId = content.hasCfgId ? content.cfgId : 0;
    const RuleFileContent again = readRuleFile(writeRuleFile(content.rules, cfgId));
    if (again.outcome != RuleFileContent::Accepted)
        broken("a written file is refused");
    if (again.rules != content.rules || again.cfgId != cfgId)
        broken("the rules change when written and read again");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzwindow::window();
    // Qt 5.15's JSON parser loses the first value of a repeated key when that
    // value is a non-empty object or array ({"a":[1],"a":2} leaks the [1]);
    // the fuzzer finds that within minutes. The cards that an import builds
    // are checked for leaks by fuzz_rule_image.
    fuzzwindow::skipLeakChecks();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    importFile(QByteArray(reinterpret_cast<const char *>(data), int(size)));
    fuzzwindow::settle();
    fuzzwindow::trimGrowth();
    return 0;
}
