#include "ImportDispatcher.h"

#include "GalenosCalls.h"

#include "documents/InvoiceReaders.h"
#include "platform/FileSearch.h"
#include "platform/MessageSink.h"
#include "store/InvoiceTableSink.h"

#include <QStringView>

using namespace Qt::Literals::StringLiterals;

namespace medrova::channels {

using platform::FileExistsByPattern;
using documents::ImportOutcome;
using documents::ReadCommonInvoiceXml;
using store::InvoiceTableSink;

namespace {

QString text(const char16_t *literal)
{
    return QStringView(literal).toString();
}

} // namespace

ImportDispatcher::ImportDispatcher(ImportContext context)
    : m_context(std::move(context))
{
    Q_ASSERT(m_context.table && m_context.messages);
}

void ImportDispatcher::importInvoices(int wholesalerCode)
{
    const QString agentFile = text(ImportTexts::AgentFileName);
    switch (wholesalerCode) {
    case 4: // Selçuk
        importAgentFile(wholesalerCode, m_context.selcukXmlFolder + agentFile, MissingMessage::Short);
        break;
    case 5: // Galenos
        importGalenos();
        break;
    case 8: // Vet-iş
        importAgentFile(wholesalerCode, text(ImportTexts::VetisFile), MissingMessage::Short);
        break;
    case 9: // Nevzat
        importAgentFile(wholesalerCode, m_context.nevzatXmlFolder + agentFile, MissingMessage::WithPath);
        break;
    case 10: // Vetilpa, through the e-Depo agent
        importAgentFile(wholesalerCode, m_context.depoXmlFolder + agentFile, MissingMessage::WithPath);
        break;
    case 12: // Çınar
        importPickedFile(wholesalerCode);
        break;
    case 6: case 7: case 11: case 13: case 14: case 15:
        m_context.messages->information(text(ImportTexts::NotAvailableYet));
        break;
    default:
        break;
    }
}

void ImportDispatcher::importAgentFile(int wholesalerCode, const QString &path, MissingMessage missing)
{
    if (FileExistsByPattern(path)) {
        readAndArchive(wholesalerCode, path);
        return;
    }
    QString message = text(ImportTexts::FileNotFound);
    if (missing == MissingMessage::WithPath)
        message += u" ["_s + path + u']';
    m_context.messages->information(message);
}

void ImportDispatcher::importGalenos()
{
    QString problem;
    const std::optional<GalenosCalls> galenos = GalenosCalls::resolve(m_context.galenosLibrary, problem);
    if (!galenos) {
        m_context.messages->information(problem);
        return;
    }
    galenos->showSettings(m_context.applicationWindow);
    const QString path = galenos->downloadInvoiceFile(m_context.applicationWindow);
    if (path.isEmpty())
        return;
    if (!FileExistsByPattern(path)) {
        m_context.messages->information(text(ImportTexts::FileNotFound));
        return;
    }
    readAndArchive(5, path);
}

void ImportDispatcher::importPickedFile(int wholesalerCode)
{
    if (!m_context.pickFile)
        return;
    const QString path = m_context.pickFile(text(ImportTexts::PickTitle), text(ImportTexts::PickFilter));
    if (path.isEmpty())
        return;
    // The user's own file: read, never moved or deleted.
    InvoiceTableSink sink(*m_context.table);
    ReadCommonInvoiceXml(path, wholesalerCode, sink, *m_context.messages, m_context.regional);
}

void ImportDispatcher::readAndArchive(int wholesalerCode, const QString &path)
{
    InvoiceTableSink sink(*m_context.table);
    const ImportOutcome outcome =
        ReadCommonInvoiceXml(path, wholesalerCode, sink, *m_context.messages, m_context.regional);
    // The file leaves the agent's folder as the agent expects, but is kept.
    const QString archived = ConsumedFileArchive(m_context.dataFolder, m_context.now).archive(path);
    if (outcome.status == ImportOutcome::Status::Faulty) {
        m_context.messages->information(u"Hatalı fatura dosyası silinmedi, şuraya kaldırıldı:|"_s + archived);
    }
}

} // namespace medrova::channels
