#pragma once
// The customers the simulated wholesalers know, and the Loreal service's
// account. Built-in demo values, replaced per wholesaler from a JSON file:
//   { "dilek":  [ {"customer": "1234567890"} ],
//     "emek":   [ {"customer": "1001", "name": "DEMO", "password": "demo"} ],
//     "meltem": [ {"customer": "2001", "password": "demo"} ],
//     "ypasa":  [ ... ], "lokman": [ ... ],
//     "loreal": {"user": "...", "password": "...", "pharmacies": ["5001"]} }
// An empty "pharmacies" list lets every pharmacy number in.
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace sim {

struct Account
{
    QString customer;
    QString name; // Emek only: the approval code is MD5 of name + password
    QString password;
};

struct Accounts
{
    QMap<QString, QList<Account>> wholesalers;
    QString lorealUser;
    QString lorealPassword;
    QStringList lorealPharmacies;

    static Accounts demo();
    // Replaces the parts the file names; false with `error` when unreadable.
    bool load(const QString &path, QString *error);
    const Account *find(const QString &wholesaler, const QString &customer) const;
};

// MD5 of the windows-1254 bytes, 32 upper-case hex digits.
QString approvalCode(const QString &text);

} // namespace sim
