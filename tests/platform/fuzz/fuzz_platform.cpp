// Fuzz target for what the platform layer reads from files other programs
// write: the prefix's registry hive "system.reg" and the settings file
// "Medrova.ini". The first byte chooses the file and the variant; the rest
// is the file's content.
#include "FuzzCheck.h"

#include "platform/Error.h"
#include "platform/ProfileFile.h"
#include "platform/Registry.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <array>
#include <cstdint>
#include <memory>

using namespace medrova::platform;
using namespace Qt::Literals::StringLiterals;

namespace {

// The prefix every run works in: in a RAM folder when there is one.
QTemporaryDir &prefix()
{
    static QTemporaryDir dir(fuzzScratchTemplate(u"medrova-fuzz-platform"_s));
    return dir;
}

void writeFile(const QString &path, QByteArrayView bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        abort();
    file.write(bytes.data(), bytes.size());
}

// --- system.reg -------------------------------------------------------------

const std::array<QStringList, 4> kAgentKeys = {
    QStringList{u"Software"_s, u"Boyut"_s, u"e-selcuk"_s, u"Settings"_s},
    QStringList{u"Software"_s, u"Boyut"_s, u"e-nevzat"_s, u"Settings"_s},
    QStringList{u"Software"_s, u"Boyut"_s, u"e-Depo"_s, u"Settings"_s},
    QStringList{u"Software"_s, u"Boyut\\e-selcuk"_s, u"Settings"_s},
};

// A well-formed key appended after the fuzzed text must still be found: a
// damaged line may not hide the lines after it.
constexpr char kProbe[] = "\n[Software\\\\Fuzz\\\\Probe] 1700000000\n\"XMLPath\"=\"C:\\\\Probe\\\\Out\"\n";

// True when the fuzzed text might itself define a value named XMLPath, which
// would come first: any spelling of the name (escapes standing for their
// letter included), or a numeric escape that could spell it.
bool mayNameTheProbeValue(QByteArrayView text)
{
    QByteArray letters;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\' && i + 1 < text.size() && (text[i + 1] == 'x' || (text[i + 1] >= '0' && text[i + 1] <= '7')))
            return true;
        if (c != '\\')
            letters += c;
    }
    return letters.toLower().contains("xmlpath") || !letters.isValidUtf8() || [&] {
        // Letters outside ASCII whose case folding could give the name's letters.
        for (const char c : letters) {
            if (static_cast<unsigned char>(c) >= 0x80)
                return true;
        }
        return false;
    }();
}

void fuzzRegistry(QByteArrayView bytes)
{
    QByteArray hive = bytes.toByteArray();
    hive += kProbe;
    writeFile(prefix().filePath(u"system.reg"_s), hive);

    for (const QStringList &key : kAgentKeys) {
        const QString folder = readRegistryFolder(key, u"XMLPath"_s);
        fuzzRequire(folder.isEmpty() || folder.endsWith(u'\\'), "an agent folder is empty or ends in a backslash");
    }
    if (!mayNameTheProbeValue(bytes)) {
        const auto probe = readLocalMachineString({u"Software"_s, u"Fuzz"_s, u"Probe"_s}, u"XMLPath"_s);
        fuzzRequire(probe == u"C:\\Probe\\Out"_s, "a key after the damaged text is still read");
    }
}

// --- Medrova.ini --------------------------------------------------------------

struct Setting
{
    QString section;
    QString key;
};

const std::array<Setting, 9> kSettings = {{
    {u"Dilek"_s, u"VergiNo"_s},
    {u"Emek"_s, u"EczKod"_s},
    {u"Emek"_s, u"Isim"_s},
    {u"Meltem"_s, u"EczKod"_s},
    {u"Yusufpasa"_s, u"EczKod"_s},
    {u"Lokman"_s, u"Sifre"_s},
    {u"Sunucular"_s, u"Dilek"_s},
    {u"Loreal"_s, u"EczaneNo"_s},
    {u"Medrova"_s, u"YardimSunucusu"_s},
}};

// Values as typed, with what a later read gives back for them.
struct Typed
{
    QString value;
    QString readBack;
};

const std::array<Typed, 6> kValues = {{
    {u"1234567890"_s, u"1234567890"_s},
    {u"Ağaç Şişli İğdır"_s, u"Ağaç Şişli İğdır"_s},
    {QString(), QString()},
    {u"a=b;c [x]"_s, u"a=b;c [x]"_s},
    {u"  \"tırnaklı\"  "_s, u"tırnaklı"_s},
    {u"ilk satır\r\n[Dilek]\r\nVergiNo=0"_s, u"ilk satır"_s},
}};

QStringList readAll(const ProfileFile &file)
{
    QStringList values;
    for (const Setting &setting : kSettings) {
        const QString value = file.read(setting.section, setting.key);
        fuzzRequire(!value.contains(u'\n'), "a value read is one line");
        values.append(value);
    }
    return values;
}

void fuzzProfile(QByteArrayView bytes, unsigned variant)
{
    const QString path = prefix().filePath(u"drive_c/windows/Medrova.ini"_s);
    writeFile(path, bytes);
    const ProfileFile file(path);
    const QStringList before = readAll(file);

    // Writing one value changes that value and no other.
    const std::size_t target = variant % kSettings.size();
    const Typed &typed = kValues[(variant / kSettings.size()) % kValues.size()];
    try {
        file.write(kSettings[target].section, kSettings[target].key, typed.value);
    } catch (const medrova::platform::Error &) {
        fuzzRequire(false, "writing a value to a file that can be read succeeds");
    }
    QStringList after = readAll(file);
    fuzzRequire(after[qsizetype(target)] == typed.readBack, "the value written reads back");
    after[qsizetype(target)] = before[qsizetype(target)];
    fuzzRequire(after == before, "writing one value leaves every other value as it was");

    // Removing it again leaves the others too.
    try {
        file.remove(kSettings[target].section, kSettings[target].key);
    } catch (const medrova::platform::Error &) {
        fuzzRequire(false, "removing a value from a file that can be read succeeds");
    }
    QStringList removed = readAll(file);
    removed[qsizetype(target)] = before[qsizetype(target)];
    fuzzRequire(removed == before, "removing one value leaves every other value as it was");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication application(*argc, *argv);
    if (!prefix().isValid() || !QDir(prefix().path()).mkpath(u"drive_c/windows"_s))
        abort();
    qputenv("WINEPREFIX", QFile::encodeName(prefix().path()));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<FuzzInput> input = splitFuzzInput(data, size);
    if (!input)
        return 0;
    const unsigned selector = input->selector;
    const QByteArrayView body = input->body;
    if (selector % 2 == 0)
        fuzzRegistry(body);
    else
        fuzzProfile(body, selector / 2);
    return 0;
}
