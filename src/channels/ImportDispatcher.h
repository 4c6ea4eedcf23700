#pragma once
// "Faturaları Al": runs the one acquisition branch of the selected
// wholesaler. The local sources (agent files, a fixed file, a picked file and
// the Galenos library) are handled here; every consumed file is kept in the
// archive beside the table.
#include "ConsumedFileArchive.h"

#include "platform/RegionalSettings.h"

#include <QString>
#include <functional>

namespace medrova::platform {
class MessageSink;
class NativeLibrary;
}
namespace medrova::store {
class InvoiceTable;
}

namespace medrova::channels {

// The file-open dialog: (title, filter in Qt's form) -> the chosen path, or
// empty on Cancel.
using PickFileFunction = std::function<QString(const QString &title, const QString &filter)>;

// What the dispatcher needs of the main window. Folders are empty or end in
// a backslash.
struct ImportContext
{
    QString programFolder;
    QString dataFolder;
    QString selcukXmlFolder;
    QString nevzatXmlFolder;
    QString depoXmlFolder;
    const platform::NativeLibrary *galenosLibrary = nullptr; // null or unloaded: none
    store::InvoiceTable *table = nullptr;
    platform::MessageSink *messages = nullptr;
    platform::RegionalSettings regional;
    PickFileFunction pickFile;
    quint32 applicationWindow = 0; // handed to the Galenos library
    ClockFunction now;             // names in the archive; empty: the system clock
};

// Fixed texts of the branches.
namespace ImportTexts {
inline constexpr char16_t AgentFileName[] = u"e-fatura.xml";
inline constexpr char16_t VetisFile[] = u"c:\\vetis\\efatura.xml";
inline constexpr char16_t FileNotFound[] = u"Fatura Dosyası Bulunamadı!";
inline constexpr char16_t PickTitle[] = u"Koç Ecza Deposu Fatura Dosyasını Seçiniz";
inline constexpr char16_t PickFilter[] = u"Fatura Dosyası (*.xml);;Tüm Dosyalar (*.*)";
inline constexpr char16_t NotAvailableYet[] = u"Bu depo için internetten fatura alma henüz bu sürümde yok.";
} // namespace ImportTexts

class ImportDispatcher
{
public:
    explicit ImportDispatcher(ImportContext context);

    // Runs the branch of `wholesalerCode` (4-15; other codes do nothing).
    // Errors of the platform (an archive that cannot be written) throw
    // medrova::platform::Error after the invoices have been stored.
    void importInvoices(int wholesalerCode);

    const ImportContext &context() const { return m_context; }

private:
    enum class MissingMessage { Short, WithPath };
    void importAgentFile(int wholesalerCode, const QString &path, MissingMessage missing);
    void importGalenos();
    void importPickedFile(int wholesalerCode);
    // Reads `path` for `wholesalerCode`, then moves it into the archive.
    void readAndArchive(int wholesalerCode, const QString &path);

    ImportContext m_context;
};

} // namespace medrova::channels
