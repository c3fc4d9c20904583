// The built library as a client sees it: loaded with dlopen, its twelve
// functions found by name, and nothing else in its dynamic symbol table.

#include <QtTest>

#include <dlfcn.h>
#include <elf.h>

namespace {

const char *const kExports[] = {
        "Ferrolink_Close",
        "Ferrolink_Open",
        "Ferrolink_Read_Bits",
        "Ferrolink_Read_Input_Bits",
        "Ferrolink_Read_Input_Registers",
        "Ferrolink_Read_Registers",
        "Ferrolink_Set_Slave",
        "Ferrolink_Write_Bit",
        "Ferrolink_Write_Bits",
        "Ferrolink_Write_Read",
        "Ferrolink_Write_Register",
        "Ferrolink_Write_Registers",
};

// Names of the symbols a 64-bit ELF shared object defines in .dynsym.
QStringList definedDynamicSymbols(const QByteArray &image)
{
    QStringList names;
    // An image shorter than an ELF header yields an empty list, which then fails the comparison
    // against the twelve expected names instead of reading past the buffer.
    if (image.size() < int(sizeof(Elf64_Ehdr)))
        return names;
    const auto *base = reinterpret_cast<const unsigned char *>(image.constData());
    const auto *eh = reinterpret_cast<const Elf64_Ehdr *>(base);
    // Only 64-bit ELF is parsed; a 32-bit object or a file without the magic bytes also yields an
    // empty list.
    if (memcmp(eh->e_ident, ELFMAG, SELFMAG) != 0 || eh->e_ident[EI_CLASS] != ELFCLASS64)
        return names;
    // The section header table sits e_shoff bytes into the image and has e_shnum entries; each
    // .dynsym section found there is walked.
    const auto *sections = reinterpret_cast<const Elf64_Shdr *>(base + eh->e_shoff);
    for (int i = 0; i < eh->e_shnum; ++i) {
        if (sections[i].sh_type != SHT_DYNSYM)
            continue;
        // A .dynsym section's sh_link gives the index of its string table, and each symbol's
        // st_name is a byte offset into that table.
        const Elf64_Shdr &strtab = sections[sections[i].sh_link];
        const auto *syms = reinterpret_cast<const Elf64_Sym *>(base + sections[i].sh_offset);
        // Example: a .dynsym section of 0x1B0 bytes holds 0x1B0 / 24 = 18 Elf64_Sym entries.
        const size_t count = sections[i].sh_size / sizeof(Elf64_Sym);
        for (size_t k = 0; k < count; ++k) {
            const int bind = ELF64_ST_BIND(syms[k].st_info);
            // Undefined entries are the library's own imports and local bindings are not visible
            // to clients, so only global or weak definitions count as exports.
            if (syms[k].st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK))
                continue;
            names << QString::fromLatin1(
                    reinterpret_cast<const char *>(base + strtab.sh_offset + syms[k].st_name));
        }
    }
    // Sorting makes the result independent of symbol table order, matching the sorted expected
    // list.
    names.sort();
    return names;
}

} // namespace

class TestFerrolinkExports : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void allTwelveAreFoundByName();
    void theFourThatDoNothingAreOneFunction();
    void aFreshlyLoadedLibraryHandsOutIdOne();
    void nothingElseIsExported();

private:
    // Opened once in initTestCase and shared by every slot; the slots run in declaration order, so
    // the id test below sees a library in which no id has been handed out yet.
    void *m_lib = nullptr;
};

void TestFerrolinkExports::initTestCase()
{
    // RTLD_NOW resolves every import at load time, so an unresolved dependency fails here rather
    // than at the first call; RTLD_LOCAL keeps the library's symbols out of the global namespace.
    m_lib = dlopen(FERROLINK_PATH, RTLD_NOW | RTLD_LOCAL);
    QVERIFY2(m_lib, dlerror());
}

void TestFerrolinkExports::cleanupTestCase()
{
    if (m_lib)
        dlclose(m_lib);
}

void TestFerrolinkExports::allTwelveAreFoundByName()
{
    for (const char *name : kExports)
        QVERIFY2(dlsym(m_lib, name), name);
    // The Windows decorations are not ELF names.
    QVERIFY(!dlsym(m_lib, "_Ferrolink_Open@12"));
}

void TestFerrolinkExports::theFourThatDoNothingAreOneFunction()
{
    using Nothing = int (*)(int, int, int, void *);
    // Read_Bits is called through the four-argument signature that all four do-nothing exports
    // share.
    const auto readBits = reinterpret_cast<Nothing>(dlsym(m_lib, "Ferrolink_Read_Bits"));
    QVERIFY(readBits);
    for (const char *name :
         {"Ferrolink_Read_Input_Bits", "Ferrolink_Read_Input_Registers", "Ferrolink_Write_Bits"})
        QVERIFY2(dlsym(m_lib, name) == reinterpret_cast<void *>(readBits), name);
    // Out-of-range arguments and a null buffer still return 0, showing that the function touches
    // none of them.
    QCOMPARE(readBits(-1, 0x7FFFFFFF, -5, nullptr), 0);
}

void TestFerrolinkExports::aFreshlyLoadedLibraryHandsOutIdOne()
{
    using Open = int (*)(const char *, int, int);
    using Close = int (*)(int);
    const auto open = reinterpret_cast<Open>(dlsym(m_lib, "Ferrolink_Open"));
    const auto close = reinterpret_cast<Close>(dlsym(m_lib, "Ferrolink_Close"));
    QVERIFY(open && close);
    // With a third argument of 0 and an empty name no entry is made and 0 comes back; with 2 an
    // entry without a port is made, and ids count 1, 2 from a fresh load.
    QCOMPARE(open("", 0, 0), 0);
    QCOMPARE(open("", 0, 2), 1);
    QCOMPARE(open("", 0, 2), 2);
    QCOMPARE(close(1), 0);
    QCOMPARE(close(2), 0);
}

void TestFerrolinkExports::nothingElseIsExported()
{
    QFile file(QStringLiteral(FERROLINK_PATH));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QStringList expected;
    for (const char *name : kExports)
        expected << QString::fromLatin1(name);
    expected.sort();
    QCOMPARE(definedDynamicSymbols(file.readAll()), expected);
}

QTEST_GUILESS_MAIN(TestFerrolinkExports)
#include "tst_ferrolink_exports.moc"
