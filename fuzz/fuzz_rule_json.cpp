// A JSON rule file opened on the rules page: read by readRuleFile and, when
// accepted, put on the page as the import does (every card replaced by the
// file's rules, then the rules checked as a download would check them).
// Besides the sanitizers: what a file yields is at most 200 rules, and writing
// those rules out and reading them again gives the same rules and cfgId.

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
    const RuleFileContent content = readRuleFile(text);
    if (content.outcome != RuleFileContent::Accepted) {
        if (!content.rules.isEmpty())
            broken("a refused file yields rules");
        return;
    }
    if (content.rules.size() > kMaxRules || content.rules.size() != content.elementCount)
        broken("rule count");

    const int cfgId = content.hasCfgId ? content.cfgId : 0;
    const RuleFileContent again = readRuleFile(writeRuleFile(content.rules, cfgId));
    if (again.outcome != RuleFileContent::Accepted)
        broken("a written file is refused");
    if (again.rules != content.rules || again.cfgId != cfgId)
        broken("the rules change when written and read again");

    CfgTab *page = WidgetTestAccess::cfgTab(fuzzwindow::window());
    page->removeAllRules();
    for (const RuleRecord &rule : content.rules)
        page->insertRule(CfgTabProbe::cardCount(*page), rule);
    if (CfgTabProbe::cardCount(*page) != content.rules.size())
        broken("cards on the page");
    bool ok = false;
    QString error;
    page->buildImage(&ok, &error);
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
    if (size > std::size_t(kRuleFileMaxBytes))
        return 0; // refused unread by the import
    importFile(QByteArray(reinterpret_cast<const char *>(data), int(size)));
    fuzzwindow::settle();
    fuzzwindow::trimGrowth();
    return 0;
}
