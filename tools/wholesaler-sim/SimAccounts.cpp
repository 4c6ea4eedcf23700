/*
 * Holds the customer accounts that the simulated wholesalers accept, plus the separate user,
 * password and pharmacy list of the Loreal service. demo() builds a fixed set. load() then lays a
 * JSON file over it: each top-level key replaces one wholesaler's whole list, and the "loreal" key
 * updates the service fields. find() answers lookups against whatever the map then holds, and
 * approvalCode hashes text in the Turkish Windows code page.
 */
#include "SimAccounts.h"

#include "platform/Codepage1254.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::Literals::StringLiterals;

namespace sim {

Accounts Accounts::demo()
{
    Accounts accounts;
    // Each wholesaler gets one account; name or password fields given as {} stay empty.
    accounts.wholesalers[u"dilek"_s] = {{u"1234567890"_s, {}, {}}};
    accounts.wholesalers[u"emek"_s] = {{u"1001"_s, u"DEMO"_s, u"demo"_s}};
    accounts.wholesalers[u"meltem"_s] = {{u"2001"_s, {}, u"demo"_s}};
    accounts.wholesalers[u"ypasa"_s] = {{u"3001"_s, {}, u"demo"_s}};
    accounts.wholesalers[u"lokman"_s] = {{u"4001"_s, {}, u"demo"_s}};
    // The service account the program has always used.
    accounts.lorealUser = u"Rk8wQz3NmV5dXa1G"_s;
    accounts.lorealPassword = u"Wb4nMh7QcE2sKd9PoL6gTy3UfA8xRj1V"_s;
    return accounts;
}

bool Accounts::load(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (!document.isObject()) {
        *error = parseError.errorString();
        return false;
    }
    const QJsonObject root = document.object();
    for (auto it = root.begin(); it != root.end(); ++it) {
        if (it.key() == u"loreal"_s) {
            const QJsonObject loreal = it.value().toObject();
            // A missing user or password keeps the current value, but the pharmacy list is always
            // replaced and is left empty when the key is absent.
            lorealUser = loreal.value(u"user"_s).toString(lorealUser);
            lorealPassword = loreal.value(u"password"_s).toString(lorealPassword);
            lorealPharmacies.clear();
            for (const QJsonValue &pharmacy : loreal.value(u"pharmacies"_s).toArray())
                lorealPharmacies.append(pharmacy.toString());
            continue;
        }
        // Any other key is taken as a wholesaler name, and its list replaces the old one entirely.
        // Items that are not objects become accounts with empty fields, and a value that is not an
        // array gives an empty list.
        QList<Account> list;
        for (const QJsonValue &value : it.value().toArray()) {
            const QJsonObject object = value.toObject();
            list.append({object.value(u"customer"_s).toString(), object.value(u"name"_s).toString(),
                         object.value(u"password"_s).toString()});
        }
        wholesalers[it.key()] = list;
    }
    return true;
}

const Account *Accounts::find(const QString &wholesaler, const QString &customer) const
{
    const auto found = wholesalers.constFind(wholesaler);
    if (found == wholesalers.constEnd())
        return nullptr;
    // When a list has duplicates the first matching account wins; the pointer stays valid only
    // until `wholesalers` is changed.
    for (const Account &account : *found) {
        if (account.customer == customer)
            return &account;
    }
    return nullptr;
}

// Encoding as windows-1254 before hashing makes Turkish letters hash as single octets; "İ", for
// example, becomes one byte rather than two UTF-8 ones.
QString approvalCode(const QString &text)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(medrova::platform::encode1254(text), QCryptographicHash::Md5).toHex().toUpper());
}

} // namespace sim
