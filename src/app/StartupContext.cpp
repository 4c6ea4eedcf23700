#include "StartupContext.h"

#include "channels/WholesalerTable.h"
#include "platform/FileSearch.h"
#include "platform/Registry.h"
#include "platform/RegionalSettings.h"
#include "platform/Settings.h"
#include "platform/Version.h"
#include "platform/WindowsPath.h"
#include "store/InvoiceTable.h"
#include "update/StartupFiles.h"

#include <QCoreApplication>

#include <exception>

using namespace Qt::Literals::StringLiterals;

namespace medrova::app {

using platform::RegionalSettings;
using store::InvoiceTable;

namespace {

const QString dataFolder = u"c:\\vorn\\tolmar\\data\\"_s;

QStringList agentKeyPath(const QString &agentKey)
{
    return {u"Software"_s, u"Boyut"_s, agentKey, u"Settings"_s};
}

} // namespace

StartupContext::StartupContext(platform::SecretStore &secrets, QString programFolder)
    : m_secrets(secrets)
{
    m_state.ProgramFolder =
        programFolder.isEmpty() ? QCoreApplication::applicationDirPath() + u'/' : std::move(programFolder);
}

StartupContext::~StartupContext() = default;

void StartupContext::create()
{
    m_state.Activated = false;
    m_state.TotalsBusy = false;
    m_state.DataFolder = dataFolder;

    // The self-update's companion and its hand-over file, left over from an
    // earlier update. A failed delete is of no consequence.
    update::StartupFiles(m_state.ProgramFolder).removeLeftOverCompanion();

    const platform::FileVersion version = platform::FileVersion::current();
    m_state.CompactVersion = version.compact();
    m_state.DottedVersion = version.dotted();
    m_state.WindowCaption = u"Kirvo Medrova Sürüm "_s + m_state.DottedVersion;

    m_state.DilekTaxNumber.clear();
    m_state.DilekTaxNumber = platform::Settings(m_secrets).read(platform::SettingId::DilekVergiNo);

    // The carried copy replaces whatever "Galenos.dll" is in the program's
    // folder at every start; a library that does not load leaves the handle
    // empty and the Galenos branch says so when it is used.
    m_galenosLibrary = update::StartupFiles(m_state.ProgramFolder).writeAndLoadGalenos();

    readAgentFolders();

    m_state.WholesalerCode = channels::FirstWholesalerCode;
}

void StartupContext::readAgentFolders()
{
    const QStringList keys = channels::agentRegistryKeys();
    QList<QStringList> keyPaths;
    for (const QString &key : keys)
        keyPaths.append(agentKeyPath(key));
    // One read of the hive for all agents.
    const QStringList folders = platform::readRegistryFolders(keyPaths, u"XMLPath"_s);
    for (qsizetype i = 0; i < keys.size(); ++i)
        m_agentFolders.insert(keys[i], folders[i]);
    // The same folders under the names the program has always given them.
    const auto folderOf = [this](int code) {
        const channels::Wholesaler *row = channels::findWholesaler(code);
        return row ? m_agentFolders.value(row->registryKey) : QString();
    };
    m_state.SelcukXmlFolder = folderOf(4);
    m_state.NevzatXmlFolder = folderOf(9);
    m_state.DepoXmlFolder = folderOf(10);
}

void StartupContext::prepareInvoiceTable(InvoiceTable &table) const
{
    try {
        platform::ensureFolder(m_state.DataFolder);
        table.setFolder(m_state.DataFolder);
        store::CreateInvoiceTable(m_state.DataFolder);
    } catch (const std::exception &) {
        // One repair and a second attempt; its failure goes to the caller.
        table.setFolder(m_state.DataFolder);
        store::repairInvoiceTable(m_state.DataFolder);
        store::CreateInvoiceTable(m_state.DataFolder);
    }
}

void StartupContext::close()
{
    if (m_galenosLibrary.isLoaded())
        m_galenosLibrary.unload();
    platform::Settings(m_secrets).write(platform::SettingId::DilekVergiNo, m_state.DilekTaxNumber);
}

QString StartupContext::aboutVersionLine() const
{
    return u"Medrova Modülü Sürüm "_s + m_state.DottedVersion;
}

channels::ImportContext StartupContext::importContext(InvoiceTable &table) const
{
    channels::ImportContext context;
    context.programFolder = m_state.ProgramFolder;
    context.dataFolder = m_state.DataFolder;
    context.agentFolders = m_agentFolders;
    context.galenosLibrary = &m_galenosLibrary;
    context.table = &table;
    context.regional = RegionalSettings::system();
    return context;
}

} // namespace medrova::app
